#!/usr/bin/env bash
# Checks the release package as a user gets it: its contents and metadata, that apt installs it
# on this machine, that the installed program starts and shows its window under Xvfb, and that
# purging it leaves none of its files behind. Needs root (CI runs as root); changes the system.
#
#   tests/package/check_package.sh build/release/package/velmor_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
fail() { echo "FAIL  $*" >&2; exit 1; }
ok() { echo "ok    $*"; }

[ "$(id -u)" -eq 0 ] || fail "the package check installs the package and needs root"
name=$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$name" = "velmor_${version}_${arch}.deb" ] || fail "file name $name"
ok "named velmor_<version>_<arch>.deb ($name)"
[ "$(dpkg-deb -f "$deb" Package)" = velmor ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
# The web engine the build chose: WebKitGTK brings its web-process extension, Qt WebEngine none.
if grep -q "web-extensions/" <<<"$contents"; then
  engine_libraries="libwebkit2gtk-4.1 libgtk-3"
else
  engine_libraries="libqt6webenginecore6 libqt6webenginewidgets6"
fi
for library in $engine_libraries libcurl4 libsodium23 libsqlite3; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
ok "dependencies from the linked libraries: $depends"

for path in ./usr/bin/velmor ./usr/bin/velmor-app ./usr/share/applications/velmor.desktop \
            ./usr/share/icons/hicolor/32x32/apps/velmor.png \
            ./usr/share/icons/hicolor/128x128/apps/velmor.png \
            ./usr/share/icons/hicolor/256x256/apps/velmor.png; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done
if grep -q "web-extensions/" <<<"$contents"; then ok "holds the web-process extension"; fi
ok "holds the program, the desktop entry and the icons"
extracted=$(mktemp -d)
dpkg-deb -x "$deb" "$extracted"
grep -qx "Exec=/usr/bin/velmor %u" "$extracted/usr/share/applications/velmor.desktop" ||
  fail "the desktop entry does not start /usr/bin/velmor"
rm -rf "$extracted"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L velmor)
[ -x /usr/bin/velmor ] && [ -x /usr/bin/velmor-app ] || fail "installed program"
ok "apt installs it"

xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 "$here/../e2e/run_build_smoke_test.py" /usr/bin/velmor "${SCREENSHOTS:-/tmp}/package" ||
  fail "the installed program did not start and show its window"
ok "the installed program starts and shows its window"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq velmor >/dev/null
while read -r path; do
  [ -f "$path" ] && fail "left behind: $path"
done <<<"$files"
ok "purged without leftovers"
