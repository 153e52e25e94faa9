#!/usr/bin/env bash
# Runs the URL toolkit benchmarks and Node's URL parser on the same inputs and
# prints both and their ratio. Usage: bench/url/run.sh [build-dir]
# (the build dir must have been configured with -DVELMOR_BENCH=ON; default
# build/test, configured with the "test" preset when missing; url_bench is (re)built).
# Exit status is 0 unless URL_BENCH_ENFORCE=1 is set, in which case missing a
# target (parse within 2x of Node, pattern test under 1 microsecond) fails it:
# timings on a shared or loaded machine are too noisy to gate CI by default.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/test}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  (cd "$root" && cmake --preset test -B "$build" >/dev/null)
fi
cmake --build "$build" --target url_bench >/dev/null
inputs="$(mktemp)"
trap 'rm -f "$inputs"' EXIT
node_line="$(node "$here/node_url_bench.mjs" --write-inputs "$inputs" "$root/tests/url/data/urltestdata.json")"
out="$(FW_URL_BENCH_INPUTS="$inputs" "$build/bench/url/url_bench" --benchmark_min_time=0.3 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null)"
echo "$out"
ours="$(echo "$out" | awk '/BM_ParseUrltestdata_median/ { for (i=1;i<=NF;i++) if ($i ~ /^ns_per_url=/) { sub("ns_per_url=","",$i); print $i } }')"
test_ns="$(echo "$out" | awk '/BM_PatternTestParsedUrl_median/ { print $2 }')"
node_ns="$(echo "$node_line" | awk '{print $2}')"
echo
echo "$node_line"
python3 - "$ours" "$node_ns" "$test_ns" <<'PY'
import re, sys
def ns(v):
    m = re.match(r'([0-9.]+)\s*([a-zµ]*)', v)
    x, unit = float(m.group(1)), m.group(2)
    return x * {'': 1, 'ns': 1, 'us': 1e3, 'u': 1e3, 'µs': 1e3, 'ms': 1e6, 'm': 1e6}.get(unit, 1)
ours, node, test = ns(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"fw::url parse: {ours:.1f} ns/URL; Node URL: {node:.1f} ns/URL; ratio fw/node = {ours/node:.2f} (target <= 2.0)")
print(f"URL Pattern test (parsed URL, https://*.velmor.app/*): {test:.1f} ns (target < 1000)")
import os
ok = ours / node <= 2.0 and test < 1000
print("targets met" if ok else "TARGETS MISSED")
sys.exit(0 if ok or os.environ.get("URL_BENCH_ENFORCE") != "1" else 1)
PY
