import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { app, descriptions, hostKind } from "./harness.mjs";

const root = join(fileURLToPath(new URL(".", import.meta.url)), "..", "..");
const AXE = readFileSync(createRequire(join(root, "ui", "package.json")).resolve("axe-core/axe.min.js"), "utf8");

/** The FPS screen over a 60-second test of cs2.exe, recorded before the page opens. */
async function openResult(t, locale = "en-US") {
  let record;
  const opened = await app(t, {
    locale,
    prepare: async (host) => {
      await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
      await host.invoke("fps_record", { game: "cs2.exe", seconds: 60, label: "before" });
      [record] = await host.invoke("fps_history");
    },
  });
  await opened.page.locator("nav button.nav-item").nth(3).click();
  const card = opened.page.getByRole("region", { name: "cs2.exe" });
  await card.waitFor();
  return { ...opened, card, record };
}

/** The two charts' plots (axes, chart and readout), frame times first. */
const plots = (card) => card.locator(".fps-plot");
const readout = (plot) => plot.getByRole("status");
const axisNumbers = async (axis) => (await axis.locator("span").allTextContents()).map((s) => parseFloat(s));

/** Whether ticks start at 0 and rise by one step of 1, 2 or 5 × 10^n. */
function nice(ticks) {
  if (ticks[0] !== 0 || ticks.length < 2) return false;
  const step = ticks[1] - ticks[0];
  const norm = step / 10 ** Math.floor(Math.log10(step));
  return (
    [1, 2, 5].some((k) => Math.abs(norm - k) < 1e-9) &&
    ticks.every((v, i) => Math.abs(v - i * step) < 1e-9 * Math.max(1, v))
  );
}

/** Points the pointer at a share of a chart's width, halfway up. */
async function pointAt(page, chart, share) {
  await chart.scrollIntoViewIfNeeded();
  const box = await chart.boundingBox();
  await page.mouse.move(box.x + share * box.width, box.y + box.height / 2);
}

describe("The FPS charts", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("label their axes with nice values and units", async (t) => {
    const { card, record } = await openResult(t);
    const [frames, curve] = [plots(card).nth(0), plots(card).nth(1)];
    const slowest = Math.max(...record.result.frame_times);
    for (const [plot, largest] of [
      [frames, slowest],
      [curve, Math.max(...record.result.percentiles)],
    ]) {
      const values = await axisNumbers(plot.locator(".fps-yaxis"));
      assert.ok(nice(values), `value axis ${values}`);
      // Up to the chart's top, 1.1 × the largest value, and no more than one step short of it.
      const step = values[1];
      const last = values[values.length - 1];
      assert.ok(last <= 1.1 * largest && last + step > 1.1 * largest, `value axis ${values} for ${largest} ms`);
      assert.equal(await plot.locator(".fps-unit").textContent(), "ms");
    }
    const time = await frames.locator(".fps-axis span").allTextContents();
    assert.deepEqual(time, ["0", "20", "40", "60 s"]);
    assert.deepEqual(await axisNumbers(curve.locator(".fps-axis")), [0, 20, 40, 60, 80, 100]);
  });

  it("read out the point under the pointer, and hide it when the pointer leaves", async (t) => {
    const { page, card, record } = await openResult(t);
    const frames = plots(card).nth(0);
    const chart = frames.getByRole("img", { name: /^Frame times / });
    const { frame_times, frames: count } = record.result;
    assert.ok(count > frame_times.length, "a test long enough to be charted in stretches");
    await pointAt(page, chart, 0.5);
    const middle = Math.round(0.5 * (frame_times.length - 1));
    const text = await readout(frames).textContent();
    const m = /^(\d+\.\d)–(\d+\.\d) s · (\d+\.\d) ms \((\d+) FPS\), the slowest of its (\d+) frames$/.exec(text);
    assert.ok(m, text);
    const [from, to, ms, fps, stretch] = m.slice(1).map(Number);
    assert.equal(ms, Number(frame_times[middle].toFixed(1)));
    assert.equal(fps, Math.round(1000 / frame_times[middle]));
    assert.equal(stretch, Math.ceil(count / 240));
    assert.ok(from > 25 && to < 35 && to > from, `halfway through a 60 s test: ${text}`);
    assert.equal(await frames.locator(".fps-dot").count(), 1);

    // The curve's far end is its slowest frame: percentile 100.
    const curve = plots(card).nth(1);
    await pointAt(page, curve.getByRole("img"), 0.998);
    await readout(frames).waitFor({ state: "hidden" });
    const p100 = record.result.percentiles[100];
    assert.equal(
      await readout(curve).textContent(),
      `Percentile 100 · ${p100.toFixed(1)} ms (${Math.round(1000 / p100)} FPS)`,
    );
    await page.mouse.move(0, 0);
    await readout(curve).waitFor({ state: "hidden" });
    assert.equal(await card.locator(".fps-dot").count(), 0);
  });

  it("follow the keyboard's focus, with arrow keys, and are described by their readout", async (t) => {
    const { page, card, record } = await openResult(t);
    const curve = plots(card).nth(1);
    const chart = curve.getByRole("img", { name: /^Frame time by percentile / });
    const curveText = (p) => {
      const ms = record.result.percentiles[p];
      return `Percentile ${p} · ${ms.toFixed(1)} ms (${Math.round(1000 / ms)} FPS)`;
    };
    await chart.focus();
    assert.equal(await readout(curve).textContent(), curveText(0));
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await readout(curve).textContent(), curveText(2));
    await page.keyboard.press("End");
    assert.equal(await readout(curve).textContent(), curveText(100));
    const [described] = await descriptions(page, "image", await chart.getAttribute("aria-label"));
    assert.ok(described.includes("arrow keys") && described.includes(curveText(100)), described);
    await page.keyboard.press("Tab");
    await readout(curve).waitFor({ state: "hidden" });
  });

  it("read out both tests of a comparison, on an axis of each test's share when their lengths differ", async (t) => {
    const { page } = await app(t, {
      prepare: async (host) => {
        await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
        await host.sim("set_clock", { now: 1797148800 });
        await host.invoke("fps_record", { game: "cs2.exe", seconds: 15, label: "before" });
        await host.sim("set_clock", { now: 1797149400 });
        await host.invoke("fps_record", { game: "cs2.exe", seconds: 30, label: "after" });
      },
    });
    await page.locator("nav button.nav-item").nth(3).click();
    for (const i of [0, 1]) await page.getByRole("checkbox", { name: "Compare" }).nth(i).check();
    const card = page.getByRole("region", { name: "cs2.exe" });
    await card.getByText("Before optimizing → After optimizing").waitFor();
    const frames = plots(card).nth(0);
    assert.deepEqual(await frames.locator(".fps-axis span").allTextContents(), [
      "0",
      "20",
      "40",
      "60",
      "80",
      "100 % of each test",
    ]);
    await pointAt(page, frames.getByRole("img"), 0.5);
    const lines = await readout(frames).locator("div").allTextContents();
    assert.equal(lines.length, 2, lines.join("\n"));
    assert.match(
      lines[0],
      /^Before optimizing: \d+\.\d–\d+\.\d s · \d+\.\d ms \(\d+ FPS\), the slowest of its \d+ frames$/,
    );
    assert.match(lines[1], /^After optimizing: \d+\.\d–\d+\.\d s · /);
    // Halfway through each: 7.5 s into the 15-second test, 15 s into the 30-second one.
    const from = lines.map((l) => parseFloat(l.split(": ")[1]));
    assert.ok(Math.abs(from[0] - 7.5) < 0.5 && Math.abs(from[1] - 15) < 0.5, lines.join("\n"));
    assert.equal(await frames.locator(".fps-dot").count(), 2);
  });

  it("run left to right in Arabic, with the readout in Arabic and Western digits", async (t) => {
    const { page, card, record } = await openResult(t, "ar");
    const curve = plots(card).nth(1);
    const ticks = curve.locator(".fps-axis span");
    const [first, last] = [await ticks.first().boundingBox(), await ticks.last().boundingBox()];
    assert.ok(first.x < last.x, "0 at the left, 100 at the right");
    assert.equal(await ticks.first().textContent(), "0");
    // The value axis is at the left of the chart, as in every language.
    const [axis, chart] = [await curve.locator(".fps-yaxis").boundingBox(), await curve.getByRole("img").boundingBox()];
    assert.ok(axis.x < chart.x);
    await curve.getByRole("img").focus();
    await page.keyboard.press("ArrowRight");
    const ms = record.result.percentiles[1];
    assert.equal(
      await readout(curve).textContent(),
      `المئين 1 · ${ms.toFixed(1)} مللي ثانية (${Math.round(1000 / ms)} FPS)`,
    );
    assert.equal(await readout(curve).getAttribute("dir"), "rtl");
  });

  it("leave nothing for the accessibility audit to fix, with a readout shown", async (t) => {
    for (const locale of ["en-US", "ar"]) {
      const { page, card } = await openResult(t, locale);
      await plots(card).nth(0).getByRole("img").focus();
      await readout(plots(card).nth(0)).waitFor();
      // Evaluated through the debugging protocol, which the page's script policy does not govern.
      await page.evaluate(AXE);
      const found = await page.evaluate(async () =>
        (await window.axe.run(document)).violations.flatMap((v) =>
          v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`),
        ),
      );
      assert.deepEqual(found, [], locale);
    }
  });
});
