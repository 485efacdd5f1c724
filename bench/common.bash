# Shared by the whole-program measurements: a real display (Xvfb when there is none), the build folder
# and a minimal game in a temporary folder. Source it with the build folder as $1.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"; fi
build=$(cd "${1:-build}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bash "$(dirname "$0")/make_idle_game.bash" "$dir"
cd "$dir"
