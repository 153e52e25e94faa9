#!/bin/sh
# Runs the command-channel benchmark under Xvfb on a private session bus:
#   bench/ipc/run.sh <build dir> [rounds] [calls per round]
# Rounds alternate the bare echo and the full call, so both see the same machine load.
set -eu
build=${1:?build directory}
rounds=${2:-10}
per_round=${3:-100}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- "$build/bench/ipc/ipc_bench" --bench "$rounds" "$per_round" 2>&1 |
  grep -v '^dbus-daemon\|^SpiRegistry'
