#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks its file list and control fields.
#   package_check.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack"
deb=$(ls "$out"/zenthrak_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb made"
case $(basename "$deb") in zenthrak_1.0.0_*.deb) ;; *) fail "unexpected name $(basename "$deb")" ;; esac

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/zenthrak /usr/bin/zenthrak-headless /usr/bin/zenthrak-board \
         /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
         /usr/share/doc/zenthrak/NOTICE.md /usr/share/doc/zenthrak/copyright \
         /usr/share/doc/zenthrak/licences/inter-OFL.txt; do
  grep -qx "$f" <<<"$files" || fail "the package lacks $f"
done
for n in 16 32 48 64 128 256 512; do
  grep -qx "/usr/share/icons/hicolor/${n}x$n/apps/$id.png" <<<"$files" || fail "the package lacks the ${n}px icon"
done
# Nothing of the build or the tests rides along.
if grep -E '/(include|lib)/|gtest|zenthrak_tests|CMake' <<<"$files"; then fail "build files in the package"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libcairo2 libharfbuzz0b libmpg123 libbrotli1 libgles2 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
[ "$(dpkg-deb -f "$deb" Package)" = zenthrak ] || fail "package name"
echo "package check passed"
