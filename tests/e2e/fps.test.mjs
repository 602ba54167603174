import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, it } from "node:test";
import { app, descriptions, hostKind, isFocused, nav } from "./harness.mjs";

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

    await rows(page).nth(1).getByRole("button", { name: "Remove" }).click();
    await rows(page).nth(1).waitFor({ state: "detached" });
    await result(page)
      .getByText(/^After optimizing · /)
      .waitFor();
    assert.deepEqual(
      (await host.invoke("fps_history")).map((r) => r.label),
      ["after"],
    );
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
      .getByText(/^A stutter is a chart point more than twice as slow as the median of the 10 points/)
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
    const lines = (await readFile(await download.path(), "utf8")).trimEnd().split("\r\n");
    const newest = (await host.invoke("fps_history"))[0].result;
    assert.equal(lines[0], "first_frame,last_frame,frame_time_ms");
    assert.deepEqual(
      lines.slice(1).map((line) => Number(line.split(",")[2])),
      newest.frame_times,
    );
    assert.deepEqual(
      lines.slice(1, 3).map((line) => line.split(",").slice(0, 2).map(Number)),
      [
        [0, Math.ceil(newest.frames / 240) - 1],
        [Math.ceil(newest.frames / 240), 2 * Math.ceil(newest.frames / 240) - 1],
      ],
    );
    assert.equal(Number(lines.at(-1).split(",")[1]), newest.frames - 1);
  });
});
