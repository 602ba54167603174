// The page's first useful screen, in headless Chromium against the dev host: from navigation
// until Home shows the scanned specs ("PC class: ..."), as a ratio to loading a blank page
// (the host's plain "not found" answer) from the same host in the same run. Rounds alternate
// the two, each on a fresh tab of one browser (so the page's own cache is warm as it is on a
// second start); medians. Then the slowest requests of the last load, to say what blocks.
// Two ways, each its own loads: from here, navigation until Playwright finds the text (its
// query's injected script and forced layout run on the page's main thread, and its answer comes
// back over the protocol; the blank page until its load event, before its paint); and in the page,
// from navigation start until the text is painted (`markWhenShown`), read once it is there, so
// nothing of the measure runs on the page before.
//   node bench/first_screen.mjs [velocis-dev]   (FIRST_SCREEN_ROUNDS, default 15)
// The harness reads VELOCIS_DEV as it loads, so it is imported after the host is set: a static
// import would run first and measure build/linux's dev host instead of the one given.
if (process.argv[2]) process.env.VELOCIS_DEV = process.argv[2];
const { openPage, startHost } = await import("../tests/e2e/harness.mjs");
const rounds = Number(process.env.FIRST_SCREEN_ROUNDS ?? 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return `${s[0].toFixed(0)}–${s.at(-1).toFixed(0)}`;
};

import { gzipSync } from "node:zlib";

const host = await startHost();

// Put in every document before its own script: resolves with the time (ms from navigation
// start) the document showed `text`: its first contentful paint (the browser's own mark, the
// same for both pages) if the text was in the document by then, else the frame after it came.
function markWhenShown() {
  const text = { "/blank": "not found" }[location.pathname] ?? "PC class: ";
  window.__shown = new Promise((resolve) => {
    let textAt = null,
      paintAt = null;
    const settle = () => {
      if (textAt === null || paintAt === null) return;
      if (textAt <= paintAt) return resolve(paintAt);
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(0);
      });
    };
    new PerformanceObserver((list) => {
      const paint = list.getEntriesByName("first-contentful-paint")[0];
      if (paint && paintAt === null) ((paintAt = paint.startTime), settle());
    }).observe({ type: "paint", buffered: true });
    const seen = () => document.documentElement?.textContent.includes(text);
    const observer = new MutationObserver(() => {
      if (!seen()) return;
      observer.disconnect();
      textAt = performance.now();
      settle();
    });
    observer.observe(document, { childList: true, subtree: true, characterData: true });
  });
}

// The in-page time of the document at `path`, asked once over the protocol alone (no injected
// script: the ask waits in the page on its promise); should the old document still answer, or
// vanish under the ask, it is asked again a little later.
async function shownAt(cdp, path) {
  // As long as the other way's wait for the text.
  const deadline = performance.now() + 30000;
  while (performance.now() < deadline) {
    const answer = await cdp
      .send("Runtime.evaluate", {
        expression: `location.pathname === ${JSON.stringify(path)} && window.__shown`,
        awaitPromise: true,
        returnByValue: true,
      })
      .catch(() => null);
    if (typeof answer?.result?.value === "number") return answer.result.value;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`${path} did not show its text within 30 s`);
}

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
await context.addInitScript(markWhenShown);
const blank = [],
  useful = [],
  blankInPage = [],
  usefulInPage = [];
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
    await page.close();
    // The same two on a fresh tab again, measured in the page.
    const inPage = await context.newPage();
    const cdp = await context.newCDPSession(inPage);
    await inPage.goto(host.base + "blank", { waitUntil: "commit" });
    blankInPage.push(await shownAt(cdp, "/blank"));
    await inPage.goto(host.url, { waitUntil: "commit" });
    usefulInPage.push(await shownAt(cdp, new URL(host.url).pathname));
    const entries = await cdp.send("Runtime.evaluate", {
      expression: `performance.getEntriesByType("resource").map((e) => ({ name: e.name.replace(/^https?:\\/\\/[^/]+/, ""), start: e.startTime, end: e.responseEnd }))`,
      returnByValue: true,
    });
    timings = entries.result.value;
    await inPage.close();
  }
  firstLoad = await firstLoadBytes();
} finally {
  await first.close();
  await host.stop();
}

const b = median(blank),
  u = median(useful),
  bi = median(blankInPage),
  ui = median(usefulInPage);
console.log(
  `blank page median ${b.toFixed(1)} ms, first useful screen median ${u.toFixed(1)} ms over ${rounds} rounds (Playwright's query)`,
);
console.log(
  `in the page: blank page median ${bi.toFixed(1)} ms (${spread(blankInPage)}), first useful screen median ${ui.toFixed(1)} ms (${spread(usefulInPage)})`,
);
console.log("requests of the last load (ms from navigation: start - end):");
for (const t of timings.sort((x, y) => x.start - y.start))
  console.log(`  ${t.start.toFixed(1).padStart(7)} - ${t.end.toFixed(1).padStart(7)}  ${t.name}`);
console.log(
  `BENCH first useful screen (Home with the scan)|blank page, same host|${(u / b).toFixed(2)}|≤ 2×|${u.toFixed(0)} ms vs ${b.toFixed(0)} ms`,
);
console.log(
  `BENCH first useful screen, in-page marks|blank page, same host|${(ui / bi).toFixed(2)}|≤ 2×|${ui.toFixed(0)} ms vs ${bi.toFixed(0)} ms`,
);
const budget = 30 * 1024;
console.log(
  `BENCH first screen's scripts and styles, gzip (${firstLoad.files} files)|a 30 KB budget|${(firstLoad.total / budget).toFixed(2)}|≤ 1×|${(firstLoad.total / 1024).toFixed(1)} KB vs 30 KB`,
);
