#!/usr/bin/env bash
# Installs the build into a scratch folder and checks what a desktop needs from it: the executables,
# a valid desktop entry and metainfo, the icon at every size, and the licences.
#   install_check.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
u=$root/usr

for exe in zenthrak zenthrak-headless zenthrak-board; do
  [ -x "$u/bin/$exe" ] || fail "no executable bin/$exe"
done
desktop=$u/share/applications/$id.desktop
metainfo=$u/share/metainfo/$id.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=zenthrak" "$desktop" || fail "the desktop entry starts something else"

for n in 16 32 48 64 128 256 512; do
  png=$u/share/icons/hicolor/${n}x$n/apps/$id.png
  [ -f "$png" ] || fail "no ${n}px icon"
  file "$png" | grep -q "PNG image data, $n x $n, 8-bit/color RGBA" || fail "${n}px icon: $(file -b "$png")"
done

doc=$u/share/doc/zenthrak
[ -f "$doc/NOTICE.md" ] || fail "no NOTICE.md"
for lic in audiowide-OFL.txt michroma-OFL.txt rajdhani-OFL.txt inter-OFL.txt dejavu-copyright.txt \
           marble-qt-data-copyright.txt; do
  [ -s "$doc/licences/$lic" ] || fail "no licence $lic"
done
grep -q "SIL OPEN FONT LICENSE" "$doc/licences/inter-OFL.txt" || fail "the Inter licence is not the OFL"

# The installed game is self-contained: it runs from its new place with nothing beside it.
out=$("$u/bin/zenthrak-headless" levels 0 0) || fail "the installed headless host does not run"
case $out in *'"name"'*) ;; *) fail "the installed headless host printed: $out" ;; esac
echo "install check passed"
