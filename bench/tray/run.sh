#!/bin/sh
# Runs the call-state benchmark (as root: it needs a private network namespace) under Xvfb on a
# private session bus:
#   bench/tray/run.sh <build dir> [rounds]
set -eu
build=${1:?build directory}
rounds=${2:-30}
here=$(dirname "$0")
xvfb-run -a -s "-screen 0 1920x1080x24" unshare -mn -- dbus-run-session -- \
  /usr/bin/python3 "$here/tray_bench.py" "$build/src/main/velmor" "$rounds" 2>&1 |
  grep -v '^dbus-daemon\|^SpiRegistry'
