import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, it } from "node:test";
import { app, appliedIds, descriptions, hostKind, isFocused, nav } from "./harness.mjs";

// The page's clock is faked before Start, so the 10-second countdown passes at once.
async function openFps(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "FPS Test").click();
  await opened.page.getByRole("heading", { name: "FPS Test", level: 1 }).waitFor();
  await opened.page.clock.install();
  return opened;
}

const boostCs2 = async (host) => {
  await host.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } });
  await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
};

/** Waits until the page has chosen its first game. */
const chosen = (page, exe) =>
  page.waitForFunction((want) => document.querySelector("main select")?.value === want, exe);

const history = (page) => page.getByRole("region", { name: "Results" });
const rows = (page) => history(page).getByRole("listitem");
const result = (page) => page.getByRole("region", { name: "cs2.exe" });
const frameChart = (page) => result(page).getByRole("img", { name: /^Frame times / });
const curveChart = (page) => result(page).getByRole("img", { name: /^Frame time by percentile / });

async function runTest(page, seconds, label) {
  await page.getByRole("radio", { name: `${seconds}s` }).click();
  await page.getByRole("radio", { name: label }).click();
  await page.getByRole("button", { name: "Start test" }).click();
  await page.getByText("Switch to your game… recording starts in 10").waitFor();
  assert.equal(await page.getByRole("combobox", { name: "Game" }).isDisabled(), true);
  assert.equal(await page.getByRole("radio", { name: "60s" }).isDisabled(), true);
  await page.clock.runFor(10_000);
  await page.getByRole("button", { name: "Start test" }).waitFor();
}

const measureCard = (page) => page.getByRole("region", { name: "Measure an optimization" });

/** Lets the fake clock run the series' countdowns and settle pauses until `target` shows. */
async function runUntil(page, target) {
  while (!(await target.isVisible())) await page.clock.runFor(1000);
}

/** The baseline of a measurement of the game chosen above (five runs of 15 s), then the preset chosen. */
async function baselineThenPreset(page, preset, beforeApply = async () => {}) {
  const card = measureCard(page);
  await chosen(page, "cs2.exe");
  await page.getByRole("radio", { name: "15s" }).click();
  await card.getByRole("combobox", { name: "Runs" }).selectOption("5");
  await card.getByRole("button", { name: "Measure the baseline" }).click();
  await card.getByText(/^Baseline: run 1 of 5 · /).waitFor();
  await runUntil(page, card.getByRole("button", { name: "Apply and measure again" }));
  await card.getByRole("radio", { name: `Preset ${preset}` }).click();
  await beforeApply(card);
  await card.getByRole("button", { name: "Apply and measure again" }).click();
}

/** The series after the change, until the verdict shows. */
async function afterSeries(page) {
  await measureCard(page)
    .getByText(/^After the change: run 1 of 5 · /)
    .waitFor();
  const verdict = page.locator(".fps-verdict");
  await runUntil(page, verdict);
  return verdict;
}

/**
 * Applies the preset's tweaks that need a restart before the page opens, so that a measurement
 * of the preset runs through without one; answers the preset's ids that remain.
 */
async function withoutRestart(host, preset) {
  await host.invoke("system_scan");
  const ids = await host.invoke("preset_ids", { preset });
  const catalog = await host.invoke("list_tweaks");
  const restart = catalog.filter((tw) => ids.includes(tw.id) && tw.needs_restart).map((tw) => tw.id);
  await host.invoke("apply_tweaks", { ids: restart, skipRestore: true });
  return ids.filter((id) => !restart.includes(id));
}

async function measurePreset(page, preset) {
  await baselineThenPreset(page, preset);
  return afterSeries(page);
}

describe("FPS Test", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("records before and after, compares them oldest first and deletes a result", async (t) => {
    const { host, page } = await openFps(t, { prepare: boostCs2 });
    const game = page.getByRole("combobox", { name: "Game" });
    await chosen(page, "cs2.exe");
    const running = await game.locator('optgroup[label="Running right now"] option').allTextContents();
    assert.ok(running.includes("chrome.exe") && !running.includes("cs2.exe"));
    await history(page).getByText("No tests yet.").waitFor();

    await runTest(page, 15, "Before optimizing");
    await result(page)
      .getByText(/^Before optimizing · /)
      .waitFor();
    assert.equal(await rows(page).count(), 1);
    await runTest(page, 30, "After optimizing");
    await result(page)
      .getByText(/^After optimizing · /)
      .waitFor();

    const stored = await host.invoke("fps_history");
    assert.deepEqual(
      stored.map((r) => [r.game, r.label]),
      [
        ["cs2.exe", "after"],
        ["cs2.exe", "before"],
      ],
    );
    // The newest test alone is ticked; ticking the older one compares from it.
    const ticks = history(page).getByRole("checkbox", { name: "Compare" });
    assert.deepEqual([await ticks.nth(0).isChecked(), await ticks.nth(1).isChecked()], [true, false]);
    await ticks.nth(1).check();
    await result(page).getByText("Before optimizing → After optimizing").waitFor();
    const [before, after] = [stored[1].result, stored[0].result];
    const avg = `${Math.round(before.avg_fps)} → ${Math.round(after.avg_fps)}`;
    await result(page).getByText(avg, { exact: true }).waitFor();
    const change = ((after.avg_fps - before.avg_fps) / before.avg_fps) * 100;
    await result(page)
      .getByText(`${change >= 0 ? "+" : ""}${change.toFixed(1)}%`, { exact: true })
      .first()
      .waitFor();
    assert.equal(await frameChart(page).locator("polyline").count(), 2);

    // It asks first, in the page's own dialog; Cancel keeps the test.
    const ask = page.getByRole("alertdialog", { name: "Remove from the history?" });
    await rows(page).nth(1).getByRole("button", { name: "Remove" }).click();
    assert.match(await ask.textContent(), /This FPS test of \u2066cs2\.exe\u2069 leaves the history for good\./);
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal((await host.invoke("fps_history")).length, 2);
    await rows(page).nth(1).getByRole("button", { name: "Remove" }).click();
    await ask.getByRole("button", { name: "Remove", exact: true }).click();
    await rows(page).nth(1).waitFor({ state: "detached" });
    await result(page)
      .getByText(/^After optimizing · /)
      .waitFor();
    assert.deepEqual(
      (await host.invoke("fps_history")).map((r) => r.label),
      ["after"],
    );
  });

  it("compares only tests of one game, and says so when the choice mixes games", async (t) => {
    const { page } = await openFps(t, {
      prepare: async (host) => {
        for (const game of ["cs2.exe", "valorant.exe"]) {
          await host.sim("process_start", { name: game, exe: `C:\\Games\\${game}` });
          await host.invoke("fps_record", { game, seconds: 15, label: "before" });
        }
      },
    });
    await rows(page).nth(1).waitFor();
    for (const i of [0, 1]) await rows(page).nth(i).getByRole("checkbox", { name: "Compare" }).check();
    await page
      .getByRole("alert")
      .filter({ hasText: "These tests are of different games (cs2.exe and valorant.exe)" })
      .waitFor();
    assert.equal(await result(page).count(), 0, "no figure of one game against the other");
    await rows(page).nth(0).getByRole("checkbox", { name: "Compare" }).uncheck();
    await result(page).waitFor();
  });

  it("shows a refused capture in its banner, keeps the history, and clears the banner on the next start", async (t) => {
    const { host, page } = await openFps(t, { prepare: boostCs2 });
    // The rights went away after the page learnt them: the native side refuses.
    await host.sim("set_elevated", { elevated: false });
    await runTest(page, 15, "Before optimizing");
    const refused = page.getByRole("alert").filter({ hasText: "The FPS Test needs Velocis to run as administrator." });
    await refused.waitFor();
    await history(page).getByText("No tests yet.").waitFor();

    await host.sim("set_elevated", { elevated: true });
    // It runs, yet no frame of it comes.
    await host.sim("process_start", { name: "eldenring.exe", exe: "D:\\SteamLibrary\\eldenring.exe" });
    await host.sim("presentmon_replay", { log: "Application,ProcessID,SwapChainAddress,msBetweenPresents\r\n" });
    await page.getByRole("combobox", { name: "Game" }).selectOption("eldenring.exe");
    await page.getByRole("button", { name: "Start test" }).click();
    await refused.waitFor({ state: "detached" });
    await page.clock.runFor(10_000);
    await page
      .getByRole("alert")
      .filter({ hasText: /^No frames were recorded\./ })
      .waitFor();
    assert.deepEqual(await host.invoke("fps_history"), []);
    assert.equal(await rows(page).count(), 0);
  });

  it("counts down only for a game that runs, and marks the listed games that run now", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: (h) => h.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } }),
    });
    await chosen(page, "cs2.exe");
    const yours = page.getByRole("combobox", { name: "Game" }).locator('optgroup[label="Your games"] option');
    const cs2 = yours.filter({ hasText: "cs2.exe" });
    assert.equal(await cs2.textContent(), "cs2.exe");
    await page.getByRole("button", { name: "Start test" }).click();
    await page
      .getByRole("alert")
      .filter({ hasText: "\u2066cs2.exe\u2069 isn't running — start it and come back." })
      .waitFor();
    assert.equal(await page.getByText(/^Switch to your game/).count(), 0, "no countdown");
    assert.equal(await page.getByRole("button", { name: "Start test" }).isEnabled(), true);

    // Started elevated with a path Velocis cannot read: never offered to close, yet it runs.
    await host.sim("process_start", { name: "cs2.exe", exe: null, elevated: true, integrity: "High" });
    assert.ok(!(await host.invoke("running_apps")).includes("cs2.exe"));
    // The list asks again while the page is shown.
    await page.clock.runFor(5000);
    await cs2.filter({ hasText: "running" }).waitFor({ state: "attached" });
    assert.equal(await cs2.textContent(), "\u2066cs2.exe\u2069 · running");
    assert.equal(await yours.filter({ hasText: "running" }).count(), 1, "only the game that runs");

    await page.getByRole("button", { name: "Start test" }).click();
    await page.getByText("Switch to your game… recording starts in 10").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0, "the notice cleared");
    await page.clock.runFor(10_000);
    await result(page)
      .getByText(/^Before optimizing · /)
      .waitFor();
    assert.equal((await host.invoke("fps_history")).length, 1);
  });

  it("keeps Start disabled in Limited mode", async (t) => {
    const { page } = await openFps(t, {
      prepare: async (host) => {
        await boostCs2(host);
        await host.sim("set_elevated", { elevated: false });
      },
    });
    await page.getByText("Limited mode", { exact: true }).waitFor();
    await chosen(page, "cs2.exe");
    assert.equal(await page.getByRole("button", { name: "Start test" }).isDisabled(), true);
  });
  it("moves the Length and Label choices with arrow keys, each group a single tab stop", async (t) => {
    const { page } = await openFps(t, { prepare: boostCs2 });
    await chosen(page, "cs2.exe");
    const radio = (name) => page.getByRole("radio", { name, exact: true });
    const at = async (name) => {
      assert.equal(await radio(name).getAttribute("aria-checked"), "true", `${name} is chosen`);
      assert.equal(await isFocused(radio(name)), true, `${name} has focus`);
    };
    await radio("30s").focus();
    await page.keyboard.press("ArrowRight");
    await at("60s");
    await page.keyboard.press("ArrowRight");
    await at("15s");
    await page.keyboard.press("Tab");
    await at("Before optimizing");
    await page.keyboard.press("ArrowLeft");
    await at("After optimizing");
    await page.keyboard.press("Shift+Tab");
    await at("15s");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal(await isFocused(page.getByRole("button", { name: "Start test" })), true);
  });

  it("gives a 15 s and a 60 s test of one game comparable stutters per minute, from every frame", async (t) => {
    const { host, page } = await openFps(t, { prepare: boostCs2 });
    await chosen(page, "cs2.exe");
    await runTest(page, 15, "Before optimizing");
    await result(page)
      .getByText(/^Before optimizing · /)
      .waitFor();
    await runTest(page, 60, "After optimizing");
    await result(page)
      .getByText(/^After optimizing · /)
      .waitFor();
    await history(page).getByRole("checkbox", { name: "Compare" }).nth(1).check();
    await result(page).getByText("Before optimizing → After optimizing").waitFor();
    const [after, before] = (await host.invoke("fps_history")).map((r) => r.result.stutters);
    const counts = await result(page)
      .getByText(/^Stutters: \d+ → \d+$/)
      .textContent();
    assert.equal(counts, `Stutters: ${before.count} → ${after.count}`);
    const rate = await result(page)
      .getByText(/ a minute · /)
      .textContent();
    const [short, long] = rate
      .match(/^([\d.]+) → ([\d.]+) a minute · [\d.]+ % → [\d.]+ % of the test's time$/)
      .slice(1)
      .map(Number);
    // Four times the frames, about four times the stutters: the rate stays within a tenth.
    assert.ok(after.count > 3 * before.count, `${before.count} → ${after.count}`);
    assert.ok(Math.abs(long - short) <= 0.1 * short, rate);
    assert.equal(await curveChart(page).locator("polyline").count(), 2);
  });

  it("analyses a result, compares two by their percentile curves, tells rows apart and exports CSV", async (t) => {
    const { host, page } = await openFps(t, { prepare: boostCs2 });
    await chosen(page, "cs2.exe");
    await runTest(page, 15, "Before optimizing");
    await result(page)
      .getByText(/^Before optimizing · /)
      .waitFor();
    await result(page)
      .getByText(/^Stutters: \d+$/)
      .waitFor();
    await result(page)
      .getByText(/^A stutter is a frame more than twice as slow as the median of the 10 frames/)
      .waitFor();
    assert.equal(await curveChart(page).locator("polyline").count(), 1);
    // A capture of more than 240 frames says each point is the slowest of its stretch.
    await result(page)
      .getByText(/^Tests of more than 240 frames are charted in 240 stretches/)
      .waitFor();

    await runTest(page, 30, "After optimizing");
    await result(page)
      .getByText(/^After optimizing · /)
      .waitFor();
    await history(page).getByRole("checkbox", { name: "Compare" }).nth(1).check();
    await result(page).getByText("Before optimizing → After optimizing").waitFor();
    assert.equal(await curveChart(page).locator("polyline").count(), 2);
    assert.ok((await curveChart(page).locator("polygon").count()) > 0, "the curves' differences are shaded");
    await result(page)
      .getByText(/^Stutters: \d+ → \d+$/)
      .waitFor();
    await result(page).getByText("Green: the newer result is faster there. Red: it is slower there.").waitFor();

    // Same names, told apart by each row's game, label and date.
    const labels = ["After optimizing", "Before optimizing"];
    for (const name of ["Compare", "Export CSV", "Remove"]) {
      const role = name === "Compare" ? "checkbox" : "button";
      const found = await descriptions(page, role, name);
      assert.equal(found.length, 2, name);
      found.forEach((text, i) => assert.match(text, new RegExp(`^cs2\\.exe ${labels[i]} .*\\d`), name));
      assert.notEqual(found[0], found[1], name);
    }

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      rows(page).nth(0).getByRole("button", { name: "Export CSV" }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^velocis-fps-cs2-\d{8}-\d{6}\.csv$/);
    const [figures, table] = (await readFile(await download.path(), "utf8")).trimEnd().split("\r\n\r\n");
    const newest = (await host.invoke("fps_history"))[0];
    const figure = (name) =>
      figures
        .split("\r\n")
        .find((line) => line.startsWith(`${name},`))
        ?.split(",")[1];
    assert.equal(figure("game"), '"cs2.exe"');
    assert.equal(Number(figure("frames")), newest.result.frames);
    assert.equal(Number(figure("avg_fps")), newest.result.avg_fps);
    assert.equal(Number(figure("stutters")), newest.result.stutters.count);
    // Every frame of the test, far more than the chart's 240 points.
    const lines = table.split("\r\n");
    assert.equal(lines[0], "first_frame,last_frame,frame_time_ms");
    assert.ok(newest.result.frames > 240);
    assert.equal(lines.length - 1, newest.result.frames);
    assert.deepEqual(
      lines.slice(1).map((line) => Number(line.split(",")[2])),
      await host.invoke("fps_frames", { id: newest.id }),
    );
    assert.equal(
      lines.at(-1).split(",").slice(0, 2).join(","),
      `${newest.result.frames - 1},${newest.result.frames - 1}`,
    );
  });
  it("measures a preset that helps by 6 % and says Faster, with its interval", async (t) => {
    let ids = [];
    const { host, page } = await openFps(t, {
      prepare: async (h) => {
        await boostCs2(h);
        ids = await withoutRestart(h, "Lite");
      },
    });
    await host.sim("set_effect", { effect: ids[0], factor: 1 / 1.06 });
    const verdict = await measurePreset(page, "Lite");
    await verdict.getByRole("heading", { name: "Faster" }).waitFor();
    await verdict.getByText(/^Average FPS · Faster$/).waitFor();
    const line = await verdict
      .getByText(/, between \+\d+\.\d% and \+\d+\.\d%/)
      .first()
      .textContent();
    const [low, high] = line
      .match(/[+-]\d+\.\d%/g)
      .slice(1)
      .map(parseFloat);
    assert.ok(low > 1 && low < 6 && high > 6, line);
    assert.equal(await verdict.getByRole("button", { name: "Take back what this measurement applied" }).count(), 0);

    // The history shows each series as one row that opens into its runs and goes as one.
    const stored = await host.invoke("fps_history");
    assert.equal(stored.length, 10);
    assert.equal(new Set(stored.map((r) => r.series.id)).size, 2);
    assert.equal(await rows(page).count(), 2);
    await history(page).getByRole("button", { name: "Show the runs" }).first().click();
    assert.equal(await rows(page).count(), 2 + 5);
    await history(page).locator(".list-row-group").last().getByRole("button", { name: "Remove" }).first().click();
    const ask = page.getByRole("alertdialog", { name: "Remove from the history?" });
    assert.match(await ask.textContent(), /These \u20665\u2069 runs of \u2066\S+\u2069 leave the history for good\./);
    await ask.getByRole("button", { name: "Remove", exact: true }).click();
    await page.waitForFunction(() => document.querySelectorAll(".list-row-group").length === 1);
    const left = await host.invoke("fps_history");
    assert.deepEqual([...new Set(left.map((r) => r.label))], ["after"]);
    assert.equal(left.length, 5);
  });

  it("finds no difference where nothing helps, and takes back exactly what it applied", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: async (h) => {
        await boostCs2(h);
        // Applied before the measurement: they must stay.
        await withoutRestart(h, "Lite");
        await h.invoke("apply_tweaks", { ids: ["ntfs_last_access_off"], skipRestore: true });
      },
    });
    const before = await appliedIds(host);
    const verdict = await measurePreset(page, "Lite");
    await verdict.getByRole("heading", { name: "No measurable difference" }).waitFor();
    await verdict
      .getByText(/, between -\d+\.\d% and \+\d+\.\d%/)
      .first()
      .waitFor();
    const during = await appliedIds(host);
    assert.ok(during.length > before.length);
    await verdict.getByRole("button", { name: "Take back what this measurement applied" }).click();
    await page.getByText("Taken back: everything this measurement applied is undone.").waitFor();
    assert.deepEqual(await appliedIds(host), before);
  });

  it("says what one run each cannot tell, and leads to the measured flow", async (t) => {
    const { page } = await openFps(t, { prepare: boostCs2 });
    await chosen(page, "cs2.exe");
    await runTest(page, 15, "Before optimizing");
    await runTest(page, 15, "After optimizing");
    await history(page).getByRole("checkbox", { name: "Compare" }).nth(1).check();
    await result(page).getByText("One run each cannot separate noise from an effect.").waitFor();
    await result(page).getByRole("button", { name: "Measure an optimization" }).click();
    assert.equal(await isFocused(measureCard(page)), true);
  });
  it("waits for a restart when a tweak needs one, and finishes the measurement after it", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: async (h) => {
        await boostCs2(h);
        await h.invoke("system_scan");
      },
    });
    const ids = await host.invoke("preset_ids", { preset: "Lite" });
    const catalog = await host.invoke("list_tweaks");
    const needsRestart = catalog.find((tw) => ids.includes(tw.id) && tw.needs_restart);
    await host.sim("set_effect", { effect: needsRestart.id, factor: 1 / 1.06, after_restart: true });

    // Named before the second series: its effect shows only after a restart.
    await baselineThenPreset(page, "Lite", (card) =>
      card.getByText(/^Needs a restart, so its effect shows only after one: /).waitFor(),
    );
    const card = measureCard(page);
    await card.getByText("Restart Windows now, then open FPS Test: it offers to finish this measurement.").waitFor();
    const waiting = await host.invoke("fps_pending");
    assert.equal(waiting.baseline.length, 5);
    assert.ok(waiting.applied.includes(needsRestart.id));

    await host.sim("restart", {});
    await page.reload();
    await nav(page, "FPS Test").click();
    await page.clock.install();
    await card.getByText("A measurement of cs2.exe waits for its second series.").waitFor();
    await card.getByRole("button", { name: "Finish the measurement" }).click();
    const verdict = await afterSeries(page);
    await verdict.getByRole("heading", { name: "Faster" }).waitFor();
    assert.equal(await host.invoke("fps_pending"), null);
  });
  it("starts no series for a game that is not running", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: (h) => h.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } }),
    });
    const card = measureCard(page);
    await chosen(page, "cs2.exe");
    await card.getByRole("button", { name: "Measure the baseline" }).click();
    await card.getByText("\u2066cs2.exe\u2069 isn't running — start it and come back.").waitFor();
    assert.equal(await card.getByText(/^Baseline: run 1 of /).count(), 0);
    await card.getByRole("button", { name: "Measure the baseline" }).waitFor();
    assert.deepEqual(await host.invoke("fps_history"), []);
  });
  it("marks a run far from its series' median and leaves it out when asked", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: async (h) => {
        await boostCs2(h);
        await withoutRestart(h, "Lite");
      },
    });
    // The first baseline run is a recorded capture far slower than the game's usual frames.
    let log = "Application,ProcessID,SwapChainAddress,msBetweenPresents\r\n";
    for (let i = 0; i < 200; ++i) log += "cs2.exe,4312,0x1,6.5\r\n";
    await host.sim("presentmon_replay", { log });
    const verdict = await measurePreset(page, "Lite");
    await verdict.getByText("Hollow dots: runs more than 3% from their series' median.").waitFor();
    assert.equal(await verdict.locator("circle.dot-outlier").count(), 1);
    const numbers = () => verdict.locator("dd").first().locator(".ltr.muted").textContent();
    const counted = await numbers();
    await verdict.getByRole("checkbox", { name: "Leave the outliers out" }).check();
    await page.waitForFunction(
      (was) => document.querySelector(".fps-verdict dd .ltr.muted")?.textContent !== was,
      counted,
    );
    const [base] = (await numbers()).split(" → ").map(Number);
    assert.ok(base > Number(counted.split(" → ")[0]), `${counted} then ${await numbers()}`);
    assert.equal(await verdict.locator("circle.dot-outlier").count(), 1); // still shown
  });
  it("measures the tweaks switched on in Optimize after the baseline, and takes back only those", async (t) => {
    const { host, page } = await openFps(t, {
      prepare: async (h) => {
        await boostCs2(h);
        await h.invoke("apply_tweaks", { ids: ["ntfs_last_access_off"], skipRestore: true });
      },
    });
    const card = measureCard(page);
    await chosen(page, "cs2.exe");
    await page.getByRole("radio", { name: "15s" }).click();
    await card.getByRole("combobox", { name: "Runs" }).selectOption("3");
    await card.getByRole("button", { name: "Measure the baseline" }).click();
    await runUntil(page, card.getByRole("button", { name: "Apply and measure again" }));
    await card.getByRole("radio", { name: "The tweaks switched on in Optimize" }).click();
    await card.getByRole("button", { name: "Apply and measure again" }).click();
    await card.getByText("Nothing was switched on in Optimize since the baseline.").waitFor();

    // Leaving for Optimize loses nothing: the baseline waits in the data folder.
    await card.getByRole("button", { name: "Optimize", exact: true }).click();
    await page.getByRole("switch", { name: "Windows Game Mode on" }).click();
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: true }).waitFor();
    await nav(page, "FPS Test").click();
    await card.getByRole("button", { name: "Apply and measure again" }).waitFor();
    await card.getByRole("radio", { name: "The tweaks switched on in Optimize" }).click();
    await card.getByRole("radio", { name: "The tweaks switched on in Optimize", checked: true }).waitFor();
    await card.getByRole("button", { name: "Apply and measure again" }).click();
    await card.getByText(/^After the change: run 1 of 3 · /).waitFor();
    const verdict = page.locator(".fps-verdict");
    await runUntil(page, verdict);
    await verdict.getByRole("heading", { name: "No measurable difference" }).waitFor();
    await verdict.getByRole("button", { name: "Take back what this measurement applied" }).click();
    await page.getByText("Taken back: everything this measurement applied is undone.").waitFor();
    assert.deepEqual(await appliedIds(host), ["ntfs_last_access_off"]);
  });
  it("lays the verdict out right to left in Urdu, its numbers left to right", async (t) => {
    const { page } = await app(t, { locale: "ur-PK", prepare: boostCs2 });
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
    await page.locator("nav button.nav-item").nth(3).click();
    await page.locator("main h1").first().waitFor();
    await page.clock.install();
    const card = page.locator("#fps-measure");
    await chosen(page, "cs2.exe");
    await page.getByRole("radio", { name: "15s" }).click();
    await card.locator("select").selectOption("2");
    await card.getByRole("button", { name: "بنیادی پیمائش کریں" }).click();
    const apply = card.getByRole("button", { name: "لاگو کریں اور دوبارہ پیمائش کریں" });
    await runUntil(page, apply);
    await card.getByRole("radio", { name: "گیم بوسٹ آن" }).click();
    await apply.click();
    const verdict = page.locator(".fps-verdict");
    await runUntil(page, verdict);
    assert.equal(await verdict.evaluate((el) => getComputedStyle(el).direction), "rtl");
    const end = verdict.locator("dd .ltr").nth(1);
    const text = await end.textContent();
    assert.match(text, /^[+-]?\d+\.\d%$/);
    assert.equal(await end.evaluate((el) => getComputedStyle(el).direction), "ltr");
    const left = (part) =>
      end.evaluate((el, part) => {
        const range = document.createRange();
        const node = el.firstChild;
        const at = node.textContent.indexOf(part);
        range.setStart(node, at);
        range.setEnd(node, at + part.length);
        return range.getBoundingClientRect().left;
      }, part);
    assert.ok((await left(text[0])) < (await left("%")), `${text} reads left to right`);
  });
});
