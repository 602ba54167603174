import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { app, appliedIds, nav } from "./harness.mjs";

const NOT_ADMIN = /Not running as administrator/;
// The version is written once, in project(VERSION) of the native tree.
const projectVersion = /^project\(velocis VERSION ([0-9.]+)/m.exec(
  readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8"),
)[1];

describe("shell", () => {
  it("starts as Administrator without the limited-mode banner", async (t) => {
    const { page } = await app(t);
    await page.getByText("Administrator", { exact: true }).waitFor();
    assert.equal(await page.getByRole("alert").filter({ hasText: NOT_ADMIN }).count(), 0);
    assert.equal(await page.title(), "Velocis");
  });

  it("starts in Limited mode with the banner on every page but Settings", async (t) => {
    const { page } = await app(t, { prepare: (host) => host.sim("set_elevated", { elevated: false }) });
    await page.getByText("Limited mode", { exact: true }).waitFor();
    await page.getByRole("alert").filter({ hasText: NOT_ADMIN }).waitFor();
    await nav(page, "Settings").click();
    await page.getByRole("heading", { name: "Settings", level: 1 }).waitFor();
    assert.equal(await page.getByRole("alert").filter({ hasText: NOT_ADMIN }).count(), 0);
    await nav(page, "Optimize").click();
    await page.getByRole("alert").filter({ hasText: NOT_ADMIN }).waitFor();
  });

  it("shows the window's state on the maximise button, not a guess of its own", async (t) => {
    const { page } = await app(t);
    const button = page.getByRole("button", { name: "Maximize" });
    const shows = () => button.getAttribute("data-window-state");
    await button.waitFor();
    assert.equal(await shows(), "normal");
    // The dev host's window is a browser tab: it never maximises, and says so after a toggle.
    const toggled = page.waitForResponse("**/window/toggle_maximize");
    await button.click();
    await toggled;
    assert.equal(await shows(), "normal");
    await page.locator(".titlebar-brand").dblclick();
    assert.equal(await shows(), "normal");
  });

  it("starts from the window's answer and follows its event after a toggle", async (t) => {
    const { page } = await app(t);
    // A window that was maximised before the page loaded (Win+↑, or a shortcut set to start maximised).
    await page.route("**/window/state", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: '{"ok": {"maximized": true}}' }),
    );
    await page.reload();
    const button = page.getByRole("button", { name: "Maximize" });
    await page.locator('[data-window-state="maximized"]').waitFor();
    // The host's event after the toggle says "not maximised", and the button follows it.
    await button.click();
    await page.locator('[data-window-state="normal"]').waitFor();
  });

  it("renders Urdu right to left, with the sidebar on the right and numbers left to right", async (t) => {
    const { page } = await app(t, { locale: "ur-PK" });
    await page.getByRole("button", { name: "ہوم" }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dir), "rtl");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "ur");
    const side = await page.locator(".sidebar").boundingBox();
    const main = await page.locator("main").boundingBox();
    assert.ok(side.x > main.x, "the sidebar sits at the right edge");
    const bar = await page.locator(".titlebar-brand").boundingBox();
    assert.ok(bar.x < 20, "the title bar stays left to right");
    const count = page.getByRole("button", { name: /فعال ٹویکس/ }).locator("[dir=ltr]");
    assert.match(await count.textContent(), /^\d+ \/ \d+$/);
  });

  it("switches language from Settings at once and keeps the choice", async (t) => {
    const { page } = await app(t);
    await nav(page, "Settings").click();
    await page.getByRole("button", { name: "Español" }).click();
    await page.waitForFunction(() => document.documentElement.lang === "es");
    await page.getByRole("button", { name: "Español" }).and(page.locator("[aria-pressed=true]")).waitFor();
    await page.reload();
    // The page renders once the stored language's table has loaded, after the load event.
    await page.getByRole("heading", { name: "Tu PC de un vistazo", level: 1 }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "es");
    await page.getByRole("navigation").getByRole("button").last().click();
    await page.getByRole("button", { name: "اردو" }).click();
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
  });

  it("shows the About card with the project's version and a failed update check with the host's reason", async (t) => {
    const { page } = await app(t);
    await nav(page, "Settings").click();
    await page.getByText(projectVersion).waitFor();
    await page.getByRole("button", { name: "Check for updates" }).click();
    // A build without update values says so, not that the internet is down.
    await page
      .getByText(/Couldn't check for updates: updates are not configured in this build|Velocis is up to date/)
      .waitFor();
    assert.equal(await page.getByText(/internet connection/).count(), 0);
  });

  it("asks before Revert all and reverts only when confirmed", async (t) => {
    const { host, page } = await app(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["game_mode", "menu_delay_short"], skipRestore: true }),
    });
    const revertAll = page.getByRole("button", { name: "Revert all" });
    await page.waitForFunction(() => !document.querySelector(".sidebar .btn-danger").disabled);
    page.once("dialog", (d) => {
      assert.match(d.message(), /Undo every change Velocis made/);
      void d.dismiss();
    });
    await revertAll.click();
    assert.deepEqual(await appliedIds(host), ["game_mode", "menu_delay_short"]);
    page.once("dialog", (d) => void d.accept());
    await revertAll.click();
    await page.getByText("All changes reverted.").waitFor();
    assert.deepEqual(await appliedIds(host), []);
    // The button follows the refreshed list, which may land just after the toast.
    await page.waitForFunction(() => document.querySelector(".sidebar .btn-danger").disabled);
  });

  it("toasts a boost starting and ending and marks Game Boost live meanwhile", async (t) => {
    const { host, page } = await app(t, {
      prepare: (host) => host.invoke("boost_set", { config: { enabled: true, games: ["cs2.exe"], close_apps: [] } }),
    });
    await page.getByText("Administrator", { exact: true }).waitFor();
    const { pid } = await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
    await page.getByText(/^cs2\.exe started: boosted, closed \d+ apps\.$/).waitFor();
    await nav(page, "Game Boost Boosting cs2\\.exe right now").waitFor();
    await page.getByText(/^Boosting cs2\.exe right now$/).waitFor();
    await host.sim("process_end", { pid });
    await page.getByText(/^cs2\.exe closed: reopened \d+ apps\.$/).waitFor();
    // Still switched on: Home says it waits for the next game.
    await page.getByText("Game Boost is on, waiting for a game").waitFor();
    await page.getByRole("button", { name: "Game Boost", exact: true }).waitFor();
  });
});
