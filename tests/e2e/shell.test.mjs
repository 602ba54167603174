import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { app, appliedIds, isFocused, nav } from "./harness.mjs";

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
    assert.equal(await page.getByRole("button", { name: "Restart as administrator" }).count(), 0);
    assert.equal(await page.title(), "Velocis");
  });

  it("offers a restart as administrator in Limited mode, and shows why this host cannot", async (t) => {
    const { page } = await app(t, { prepare: (host) => host.sim("set_elevated", { elevated: false }) });
    const notice = page.getByRole("alert").filter({ hasText: NOT_ADMIN });
    const asked = page.waitForResponse("**/window/restart_as_admin");
    await notice.getByRole("button", { name: "Restart as administrator" }).click();
    await asked;
    await notice
      .getByRole("status")
      .filter({ hasText: "Could not restart as administrator: the development host cannot restart as administrator" })
      .waitFor();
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

  it("loads a screen whose script did not arrive when asked again", async (t) => {
    const { page } = await app(t);
    await page.route("**/assets/Optimize-*.js", (route) => route.abort());
    await page.reload();
    await page.getByText(/^PC class: /).waitFor();
    await nav(page, "Optimize").click();
    const retry = page.getByRole("main").getByRole("button", { name: "Try again" });
    await retry.waitFor();
    await page.unroute("**/assets/Optimize-*.js");
    await retry.click();
    await page.getByRole("heading", { name: "Optimizations", level: 1 }).waitFor();
  });

  it("tags the page with each language, and keeps Revert all in sight at the smallest window in all of them", async (t) => {
    const { page } = await app(t);
    await page.setViewportSize({ width: 940, height: 560 });
    const languages = [
      ["English", "en"],
      ["اردو", "ur"],
      ["हिन्दी", "hi"],
      ["العربية", "ar"],
      ["Español", "es"],
      ["Português (BR)", "pt-BR"],
      ["Türkçe", "tr"],
    ];
    for (const [name, tag] of languages) {
      await page.getByRole("navigation").getByRole("button").last().click();
      await page.getByRole("button", { name, exact: true }).click();
      await page.waitForFunction((tag) => document.documentElement.lang === tag, tag);
      const revert = await page.locator(".sidebar .btn-danger").boundingBox();
      assert.ok(
        revert.y + revert.height <= 560,
        `${tag}: Revert all ends at ${revert.y + revert.height}, below the window`,
      );
    }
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

  it("asks before Revert all in its own dialog: Escape or Cancel keeps, Enter reverts, focus comes back", async (t) => {
    const { host, page } = await app(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["game_mode", "menu_delay_short"], skipRestore: true }),
    });
    // A browser's own box could open behind the elevated window: none may open.
    const native = [];
    page.on("dialog", (d) => {
      native.push(d.message());
      void d.dismiss();
    });
    const revertAll = page.getByRole("button", { name: "Revert all" });
    const ask = page.getByRole("alertdialog", { name: "Revert every change?" });
    const inDialog = () => ask.evaluate((d) => d.contains(document.activeElement) && document.activeElement !== d);
    await page.waitForFunction(() => !document.querySelector(".sidebar .btn-danger").disabled);

    await revertAll.click();
    await ask.getByText(/Undo every change Velocis made/).waitFor();
    assert.equal(await inDialog(), true, "focus is in the dialog");
    // Tab and Shift+Tab stay inside it.
    for (const key of ["Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      assert.equal(await inDialog(), true, `${key} stays in the dialog`);
    }
    await page.keyboard.press("Escape");
    await ask.waitFor({ state: "detached" });
    assert.equal(await isFocused(revertAll), true, "focus back on Revert all after Escape");
    assert.deepEqual(await appliedIds(host), ["game_mode", "menu_delay_short"]);

    await page.keyboard.press("Enter");
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(await isFocused(revertAll), true, "focus back on Revert all after Cancel");
    assert.deepEqual(await appliedIds(host), ["game_mode", "menu_delay_short"]);

    await page.keyboard.press("Enter");
    await ask.waitFor();
    await page.keyboard.press("Enter");
    await page.getByText("All changes reverted.").waitFor();
    assert.deepEqual(await appliedIds(host), []);
    // The button follows the refreshed list, which may land just after the toast; disabled, it
    // cannot take focus back, and a control near it does.
    await page.waitForFunction(() => document.querySelector(".sidebar .btn-danger").disabled);
    assert.equal(await page.evaluate(() => document.activeElement !== document.body), true, "focus is not lost");
    assert.deepEqual(native, []);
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
