// Times Node's built-in WHATWG URL parser (new URL(input, base)) over the same
// inputs as url_bench's BM_ParseUrltestdata: the urltestdata.json entries that
// are valid URLs and that Node also accepts (Node 20 refuses a few valid ones;
// throwing would cost Node an exception each). With --write-inputs FILE it
// writes that list as JSON ([[input, base|null], ...]) for url_bench
// (FW_URL_BENCH_INPUTS=FILE) so that both time exactly the same inputs.
// Prints one line: "node_ns_per_url <value> ...".
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let writeTo = null;
const w = args.indexOf('--write-inputs');
if (w >= 0) {
  writeTo = args[w + 1];
  args.splice(w, 2);
}
const file = args[0] ?? path.join(here, '../../tests/url/data/urltestdata.json');
const cases = JSON.parse(readFileSync(file, 'utf8'))
  .filter((e) => typeof e === 'object' && !e.failure)
  .map((e) => [e.input, e.base ?? undefined])
  .filter(([input, base]) => {
    try {
      new URL(input, base);
      return true;
    } catch {
      return false;
    }
  });
if (writeTo) writeFileSync(writeTo, JSON.stringify(cases.map(([i, b]) => [i, b ?? null])));

let sink = 0;
function round() {
  for (const [input, base] of cases) {
    const u = new URL(input, base);
    sink += u.href.length;
  }
}
// Warm up, then time rounds for about one second; report the best of 5.
for (let i = 0; i < 200; i++) round();
let best = Infinity;
for (let rep = 0; rep < 5; rep++) {
  let rounds = 0;
  const t0 = process.hrtime.bigint();
  let t1 = t0;
  while (t1 - t0 < 200_000_000n) {
    round();
    rounds++;
    t1 = process.hrtime.bigint();
  }
  const ns = Number(t1 - t0) / (rounds * cases.length);
  best = Math.min(best, ns);
}
if (sink === 42) console.log('');
console.log(`node_ns_per_url ${best.toFixed(1)} (node ${process.version}, ${cases.length} inputs)`);
