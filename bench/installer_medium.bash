# An installation medium for the installer benchmarks: FILES game-like files of MB megabytes each (text and
# pictures mixed with noise, so that SZDD has work to do), stored plain or SZDD-compressed ("packed"), with
# gamesetup and a SETUP.INI that copies them all into the install directory. The first file is also kept
# plain beside the medium as plain-F1.DAT, to compare the expanded copy with.
#   make_installer_medium DIR plain|packed FILES MB GAMESETUP
make_installer_medium() {
  local dir=$1 kind=$2 files=$3 mb_each=$4 program=$5 i
  mkdir -p "$dir"
  for i in $(seq 1 "$files"); do
    { head -c $((mb_each * 524288)) /dev/urandom | base64 -w 0; yes "scene $i line of script text" | head -c $((mb_each * 262144)); } \
      | head -c $((mb_each * 1048576)) > "$dir/F$i.DAT" || true  # the writers end on a closed pipe
    [ "$i" = 1 ] && cp "$dir/F1.DAT" "$dir/../plain-F1.DAT"
    if [ "$kind" = packed ]; then
      mscompress "$dir/F$i.DAT" >/dev/null && mv "$dir/F$i.DAT_" "$dir/F$i.DAT"
    fi
  done
  cp "$program" "$dir/gamesetup"
  { printf '[GENERAL]\nNUMDISKS=1\n[DISK1]\n'; for i in $(seq 1 "$files"); do printf 'F%s.DAT=i\n' "$i"; done; } \
    > "$dir/SETUP.INI"
}
