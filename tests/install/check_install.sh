#!/usr/bin/env bash
# Installs the build into a fresh prefix as a packager does (cmake --install --strip) and checks what a
# desktop and its users read from it: every program answers --version, every program has a manual page
# that renders without a warning, and the menu entry and the metainfo pass their validators (a validator
# that is not installed is skipped) and name only files that were installed.
#
# usage: check_install.sh BUILD_DIR CMAKE VERSION
set -u
build=$1
cmake=$2
version=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" --strip >"$prefix.log" 2>&1; then
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAIL: cmake --install" >&2
  exit 1
fi
rm -f "$prefix.log"

programs=(tavro tavro-crt gamesetup tavro-script tavro-archive tavro-picture tavro-gaiji tavro-bank)
app_id=io.github.tavro.tavro
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
done
for p in "$prefix"/bin/*; do
  name=$(basename "$p")
  out=$("$p" --version 2>&1) || fail "$name --version exits with $?"
  [ "$out" = "$name $version" ] || fail "$name --version says '$out', not '$name $version'"
  section=1
  case "$name" in tavro | tavro-crt | tavro-demo) section=6 ;; esac
  [ -f "$prefix/share/man/man$section/$name.$section.gz" ] || fail "no manual page man$section/$name.$section.gz"
done

# Each page renders without a warning; a page that only includes another (.so) is read from the manual's
# root, as man reads it.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man*/*; do
    relative=${page#"$prefix/share/man/"}
    # The pages are compressed; one that only includes another names it, which must be there.
    source=$(zcat "$page" | head -1)
    if [[ "$source" == ".so "* ]]; then
      [ -f "$prefix/share/man/${source#.so }.gz" ] || fail "$relative includes ${source#.so }, which is not there"
      continue
    fi
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$relative: $warnings"
    text=$(zcat "$page" | groff -man -Tutf8 -P-cbou 2>/dev/null)
    echo "$text" | grep -q "^NAME" || fail "$relative renders no NAME section"
  done
else
  echo "groff is not installed: the manual pages are not rendered"
fi

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "no menu entry $app_id.desktop"
[ -f "$metainfo" ] || fail "no metainfo $app_id.metainfo.xml"
if command -v desktop-file-validate >/dev/null; then
  for entry in "$prefix"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
  done
else
  echo "desktop-file-validate is not installed: the menu entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
else
  echo "appstreamcli is not installed: the metainfo is not validated"
fi

# The entry starts an installed program and shows an installed icon.
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "the menu entry starts '$exec_program', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 32x32 64x64 128x128; do
  file=$prefix/share/icons/hicolor/$size/apps/$icon.png
  head -c 8 "$file" 2>/dev/null | grep -q PNG || fail "no PNG icon $size/apps/$icon.png in the hicolor theme"
done
grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null ||
  fail "no scalable icon $icon.svg in the hicolor theme"
# The metainfo launches that entry and provides only installed programs, each of them.
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
for p in "${programs[@]}"; do
  grep -q "<binary>$p</binary>" "$metainfo" || fail "the metainfo does not provide $p"
done
for p in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$prefix/bin/$p" ] || fail "the metainfo provides $p, which is not installed"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "installed and checked: ${#programs[@]} programs, their manual pages, the menu entry and the metainfo"
