// The page's first useful screen, in headless Chromium against the dev host: from navigation
// until Home shows the scanned specs ("PC class: ..."), as a ratio to loading a blank page
// (the host's plain "not found" answer) from the same host in the same run. Rounds alternate
// the two, each on a fresh tab of one browser (so the page's own cache is warm as it is on a
// second start); medians. Then the slowest requests of the last load, to say what blocks.
//   node bench/first_screen.mjs [velocis-dev]   (FIRST_SCREEN_ROUNDS, default 15)
// The harness reads VELOCIS_DEV as it loads, so it is imported after the host is set: a static
// import would run first and measure build/linux's dev host instead of the one given.
if (process.argv[2]) process.env.VELOCIS_DEV = process.argv[2];
const { openPage, startHost } = await import("../tests/e2e/harness.mjs");
const rounds = Number(process.env.FIRST_SCREEN_ROUNDS ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

import { gzipSync } from "node:zlib";

const host = await startHost();

// What the first screen loads before it can show anything: the page and every script and style
// sheet it names, as served, gzipped.
async function firstLoadBytes() {
  const html = await (await fetch(host.base)).text();
  const named = [...html.matchAll(/<(?:script|link)\b[^>]*\b(?:src|href)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let total = 0;
  for (const path of named)
    total += gzipSync(Buffer.from(await (await fetch(new URL(path, host.base))).arrayBuffer())).length;
  return { files: named.length, total };
}

const first = await openPage(host.url);
const context = first.context();
const blank = [],
  useful = [];
let timings = [];
let firstLoad;
try {
  await first.getByText(/^PC class: /).waitFor({ timeout: 30000 });
  for (let round = 0; round < rounds; round++) {
    const page = await context.newPage();
    let start = performance.now();
    await page.goto(host.base + "blank", { waitUntil: "load" });
    blank.push(performance.now() - start);
    start = performance.now();
    await page.goto(host.url, { waitUntil: "commit" });
    await page.getByText(/^PC class: /).waitFor({ timeout: 30000 });
    useful.push(performance.now() - start);
    timings = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((e) => ({ name: e.name.replace(/^https?:\/\/[^/]+/, ""), start: e.startTime, end: e.responseEnd })),
    );
    await page.close();
  }
  firstLoad = await firstLoadBytes();
} finally {
  await first.close();
  await host.stop();
}

const b = median(blank),
  u = median(useful);
console.log(
  `blank page median ${b.toFixed(1)} ms, first useful screen median ${u.toFixed(1)} ms over ${rounds} rounds`,
);
console.log("requests of the last load (ms from navigation: start - end):");
for (const t of timings.sort((x, y) => x.start - y.start))
  console.log(`  ${t.start.toFixed(1).padStart(7)} - ${t.end.toFixed(1).padStart(7)}  ${t.name}`);
console.log(
  `BENCH first useful screen (Home with the scan)|blank page, same host|${(u / b).toFixed(2)}|≤ 2×|${u.toFixed(0)} ms vs ${b.toFixed(0)} ms`,
);
const budget = 30 * 1024;
console.log(
  `BENCH first screen's scripts and styles, gzip (${firstLoad.files} files)|a 30 KB budget|${(firstLoad.total / budget).toFixed(2)}|≤ 1×|${(firstLoad.total / 1024).toFixed(1)} KB vs 30 KB`,
);
