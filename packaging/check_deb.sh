#!/usr/bin/env bash
# Checks a built package as its users meet it: unpacked into a temporary root (dpkg-deb -x), its
# programs answer --version and the demo game plays headless from there; its control file names the
# libraries dpkg-shlibdeps found; lintian, when it is installed, reports no error.
#
# usage: check_deb.sh PACKAGE.deb VERSION
set -u
deb=$1
version=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$root/pkg" || { echo "FAIL: dpkg-deb -x $deb" >&2; exit 1; }
bin=$root/pkg/usr/bin
for p in tavro tavro-crt gamesetup tavro-script tavro-archive tavro-picture tavro-gaiji tavro-bank tavro-demo; do
  out=$("$bin/$p" --version 2>&1) || fail "$p --version exits with $?"
  [ "$out" = "$p $version" ] || fail "$p --version says '$out', not '$p $version'"
done
for f in usr/share/doc/tavro/copyright usr/share/doc/tavro/README.md usr/share/doc/tavro/changelog.gz \
  usr/share/man/man6/tavro.6.gz usr/share/man/man1/gamesetup.1.gz usr/share/applications/io.github.tavro.tavro.desktop \
  usr/share/applications/io.github.tavro.tavro.demo.desktop usr/share/metainfo/io.github.tavro.tavro.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/tavro.svg usr/share/games/tavro/demo/LIB0.LST; do
  [ -e "$root/pkg/$f" ] || fail "the package holds no $f"
done

# The demo from the unpacked root, headless, with a home of its own: it plays, and its configuration is
# made in the user's folder, not in the package's.
mkdir -p "$root/home"
out=$(HOME=$root/home XDG_CONFIG_HOME= XDG_DATA_HOME= "$bin/tavro-demo" --headless --until 3000 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "tavro-demo --headless exits with $status: $out"
[ -f "$root/home/.config/tavro/demo/VELE.INI" ] || fail "tavro-demo made no configuration in the home folder"

depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libsdl2-2.0-0*) ;; *) fail "Depends names no SDL library: $depends" ;; esac
case "$depends" in *libfltk*) ;; *) fail "Depends names no FLTK library: $depends" ;; esac

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: the package is not checked by it"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "package $deb checked: its programs, the demo from an unpacked root, its dependencies"
