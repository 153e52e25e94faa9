#!/usr/bin/env bash
# Builds the URL toolkit's libFuzzer targets (clang, ASan + UBSan, LeakSanitizer)
# in their own build directory and runs each for a bounded time.
#   tests/url/fuzz/run.sh [seconds-per-target]   (default 60)
# Exits non-zero on a crash, a leak, undefined behaviour or a failed check
# (e.g. parse -> serialize -> parse giving another URL).
# Environment: FUZZ_BUILD_DIR (default <repo>/build/fuzz, the "fuzz" CMake preset), CC/CXX
# (default clang/clang++).
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
export CC="${CC:-clang}" CXX="${CXX:-clang++}"

(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_C_COMPILER="$CC" \
  -DCMAKE_CXX_COMPILER="$CXX" >/dev/null)
cmake --build "$build" --target url_parse_fuzzer url_pattern_fuzzer

# Seed corpora from the WPT data.
corpus="$build/url-fuzz-corpus"
mkdir -p "$corpus/parse" "$corpus/pattern"
python3 - "$root/tests/url/data" "$corpus" <<'PY'
import hashlib, json, os, sys
data, out = sys.argv[1], sys.argv[2]
def load(name):
    # Python's json keeps lone surrogates; encoding with 'replace' turns them into '?'.
    with open(os.path.join(data, name), encoding='utf-8') as f:
        return json.load(f)
def put(kind, blob):
    name = hashlib.sha1(blob).hexdigest()
    with open(os.path.join(out, kind, name), 'wb') as f:
        f.write(blob)
for e in load('urltestdata.json'):
    if isinstance(e, dict):
        blob = e['input'].encode('utf-8', 'replace')
        if e.get('base'):
            blob += b'\0' + e['base'].encode('utf-8', 'replace')
        put('parse', blob)
for e in load('urlpatterntestdata.json'):
    p = e['pattern']
    if p and isinstance(p[0], str):
        put('pattern', b'\0' + p[0].encode('utf-8', 'replace'))
    elif p and isinstance(p[0], dict):
        if isinstance(p[0].get('pathname'), str):
            put('pattern', b'\2' + p[0]['pathname'].encode('utf-8', 'replace'))
        if isinstance(p[0].get('hostname'), str):
            put('pattern', b'\3' + p[0]['hostname'].encode('utf-8', 'replace'))
PY

status=0
for target in url_parse_fuzzer url_pattern_fuzzer; do
  kind="${target#url_}"; kind="${kind%_fuzzer}"
  echo "== $target: ${seconds}s"
  artifacts="$build/url-fuzz-artifacts/$target/"
  mkdir -p "$artifacts"
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$build/tests/url/fuzz/$target" "$corpus/$kind" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts" \
      2>"$build/$target.log"; then
    echo "FAILED: $target (log: $build/$target.log)"
    tail -40 "$build/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/$target.log" | tail -2 || true
  fi
done
exit $status
