#!/bin/sh
# Runs the command-channel benchmark under Xvfb on a private session bus:
#   bench/ipc/run.sh <build dir> [rounds] [calls per round]
# The build dir's runtime is measured: build/test for WebKitGTK; for Qt WebEngine
#   cmake --preset qt -DVELMOR_BENCH=ON && cmake --build build/qt --target ipc_bench
# Rounds alternate the bare echo and the full call, so both see the same machine load.
set -eu
build=${1:?build directory}
rounds=${2:-10}
per_round=${3:-100}
# Chromium (a Qt WebEngine build) refuses its sandbox as root; a normal user keeps it.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- "$build/bench/ipc/ipc_bench" --bench "$rounds" "$per_round" 2>&1 |
  grep -v '^dbus-daemon\|^SpiRegistry'
