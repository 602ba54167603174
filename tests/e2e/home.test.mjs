import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, appliedIds, isFocused, nav, protectionOff } from "./harness.mjs";

const optimizeNow = (page) => page.getByRole("button", { name: "Optimize now" });
const dialog = (page) => page.getByRole("dialog", { name: "Could not create a restore point" });

describe("Home", () => {
  it("shows the scan, the score and the Lite preset applied in one click", async (t) => {
    const { host, page } = await app(t);
    await page.getByText(/^PC class: /).waitFor();
    const liteCard = page.getByRole("radio", { name: /^Lite/ });
    await liteCard.click();
    // What Lite does on this PC, restarts included, where its card claimed none needed one.
    const ids = await host.invoke("preset_ids", { preset: "Lite" });
    const restarts = (await host.invoke("list_tweaks")).filter((tw) => ids.includes(tw.id) && tw.needs_restart);
    assert.ok(restarts.length > 0);
    await page.getByText(`${ids.length} tweaks will be applied, ${restarts.length} of them need a restart`).waitFor();
    assert.doesNotMatch(await liteCard.textContent(), /restart/i);
    await optimizeNow(page).click();
    await page
      .getByRole("status")
      .filter({ hasText: /^\d+ tweaks applied\.$/ })
      .waitFor();
    await page.getByText("Everything in this preset is already applied.").waitFor();
    const lite = await host.invoke("preset_ids", { preset: "Lite" });
    assert.deepEqual(await appliedIds(host), lite);
    // Switching the preset fetches its ids again: Balanced has more to apply.
    await page.getByRole("radio", { name: /^Balanced/ }).click();
    await page.getByText(/^\d+ tweaks will be applied/).waitFor();
  });

  it("keeps the scores and the restart reminder for the run, and Optimize reminds too", async (t) => {
    const { page } = await app(t);
    const restart = page.getByText("Restart your PC so every change takes effect.");
    const scores = () => page.locator(".score-card .stat-value").allTextContents();
    await page.getByRole("radio", { name: /^Lite/ }).click();
    await page.getByText(/^\d+ tweaks will be applied/).waitFor();
    await optimizeNow(page).click();
    await restart.waitFor();
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".score-card .stat-value")].every((el) => /^\d+$/.test(el.textContent)),
    );
    const measured = await scores();
    await nav(page, "Optimize").click();
    await page.getByRole("heading", { name: "Optimizations", level: 1 }).waitFor();
    await restart.waitFor();
    await nav(page, "Home").click();
    await restart.waitFor();
    assert.deepEqual(await scores(), measured);
  });

  it("keeps focus on the chosen preset once Optimize now gives way to the banner", async (t) => {
    const { page } = await app(t);
    const lite = page.getByRole("radio", { name: /^Lite/ });
    await lite.click();
    await page.getByText(/^\d+ tweaks will be applied/).waitFor();
    await optimizeNow(page).focus();
    await page.keyboard.press("Enter");
    await page.getByText("Everything in this preset is already applied.").waitFor();
    assert.equal(await isFocused(lite), true);
  });

  it("cancelling the restore dialog applies and measures nothing", async (t) => {
    const { host, page } = await app(t, { prepare: protectionOff });
    await optimizeNow(page).click();
    await dialog(page)
      .getByText(/System Protection is turned off/)
      .waitFor();
    for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
    assert.equal(await dialog(page).evaluate((d) => d.contains(document.activeElement)), true);
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    assert.deepEqual(await appliedIds(host), []);
    assert.equal(await page.getByText(/tweaks applied\./).count(), 0);
    assert.equal(await optimizeNow(page).isEnabled(), true);
  });

  it("keeps the restore dialog modal after a click on its backdrop", async (t) => {
    const { host, page } = await app(t, { prepare: protectionOff });
    await optimizeNow(page).click();
    await dialog(page)
      .getByText(/System Protection is turned off/)
      .waitFor();
    // A press on the backdrop and one on the dialog's own text.
    await page.mouse.click(8, 690);
    await dialog(page)
      .getByText(/System Protection is turned off/)
      .click();
    const inDialog = () =>
      dialog(page).evaluate((d) => d.contains(document.activeElement) && document.activeElement !== d);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Shift+Tab");
      assert.equal(await inDialog(), true, `Shift+Tab ${i + 1} stays in the dialog`);
    }
    await page.mouse.click(8, 690);
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });
    assert.equal(await optimizeNow(page).evaluate((b) => b === document.activeElement), true);
    assert.deepEqual(await appliedIds(host), []);
  });

  it("continue without a restore point applies, and later applies skip it", async (t) => {
    const { host, page } = await app(t, { prepare: protectionOff });
    await page.getByRole("radio", { name: /^Lite/ }).click();
    await optimizeNow(page).click();
    await dialog(page).getByRole("button", { name: "Continue without" }).click();
    await page.getByText(/^\d+ tweaks applied\.$/).waitFor();
    await page.getByRole("radio", { name: /^Balanced/ }).click();
    await optimizeNow(page).click();
    await page.getByText("Everything in this preset is already applied.").waitFor();
    assert.equal(await dialog(page).count(), 0);
    const balanced = await host.invoke("preset_ids", { preset: "Balanced" });
    assert.deepEqual((await appliedIds(host)).sort(), [...balanced].sort());
  });

  it("enable protection turns it on and applies behind a restore point", async (t) => {
    const { host, page } = await app(t, { prepare: protectionOff });
    await page.getByRole("radio", { name: /^Lite/ }).click();
    await optimizeNow(page).click();
    await dialog(page).getByRole("button", { name: "Enable protection" }).click();
    await page.getByText(/^\d+ tweaks applied\.$/).waitFor();
    assert.equal(await dialog(page).count(), 0);
    const points = await host.invoke("restore_points");
    assert.ok(points.some((p) => p.Description === "Velocis before optimizing"));
  });

  it("shows failed tweaks by name with the system's text in Limited mode", async (t) => {
    const { page } = await app(t, {
      prepare: async (host) => {
        await host.sim("set_elevated", { elevated: false });
      },
    });
    await optimizeNow(page).click();
    const box = dialog(page);
    await box.getByText("Windows refused to create a restore point:").waitFor();
    await box.getByRole("button", { name: "Continue without" }).click();
    const failed = page.getByRole("alert").filter({ hasText: /^\d+ failed:/ });
    // A sentence under the tweak's name, without its internal id.
    await failed.getByText(/^Prioritise games in the scheduler: Access is denied\. \(os error 5\)$/).waitFor();
  });
  it("says Game Boost is on and waiting while no game runs, and off once switched off", async (t) => {
    const { host, page } = await app(t, {
      prepare: (host) => host.invoke("boost_set", { config: { enabled: true, games: ["cs2.exe"], close_apps: [] } }),
    });
    const card = page.getByRole("main").getByRole("button", { name: /^Game Boost/ });
    await card.getByText("Game Boost is on, waiting for a game").waitFor();
    await host.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } });
    await nav(page, "Optimize").click();
    await nav(page, "Home").click();
    await card.getByText("Game Boost is off").waitFor();
  });
  it("keeps focus on Measure again while it measures", async (t) => {
    const { page } = await app(t);
    const again = page.getByRole("button", { name: "Measure again" });
    await again.focus();
    await page.keyboard.press("Enter");
    // The after score arrives when the measurement ends.
    await page.waitForFunction(() => document.querySelectorAll(".before-after .stat-value")[1]?.textContent !== "–");
    await again.waitFor();
    assert.equal(await isFocused(again), true);
  });
});

/**
 * Lays the page out as the dialog comes in, as any read of a size does (the browser then moves
 * focus off the inert page before the next frame), and keeps the element that has focus at the
 * moment the dialog leaves the page.
 */
function watchDialog(page) {
  return page.evaluate(() => {
    const isBackdrop = (n) => n instanceof Element && n.classList.contains("backdrop");
    new MutationObserver((changes) => {
      for (const change of changes) {
        if ([...change.addedNodes].some(isBackdrop)) document.body.getBoundingClientRect();
        if ([...change.removedNodes].some(isBackdrop)) window.focusAtClose = document.activeElement;
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

/** "opener" when the locator's element had focus as the dialog left, else what had it. */
const focusAtClose = (locator) =>
  locator.evaluate((el) => {
    const at = window.focusAtClose;
    return at === el ? "opener" : at === document.body ? "<body>" : at?.outerHTML.slice(0, 80);
  });

describe("The restore dialog gives focus back", () => {
  const openers = {
    "Optimize now": { screen: "Home", control: optimizeNow },
    "the Game Mode switch": {
      screen: "Optimize",
      control: (page) => page.getByRole("switch", { name: "Windows Game Mode on" }),
    },
  };
  const button = (name) => (page) => dialog(page).getByRole("button", { name }).click();
  const closes = [
    ["Optimize now", "Escape", (page) => page.keyboard.press("Escape")],
    ["Optimize now", "Cancel", button("Cancel")],
    ["the Game Mode switch", "Escape", (page) => page.keyboard.press("Escape")],
    ["the Game Mode switch", "Continue without", button("Continue without")],
    ["the Game Mode switch", "Enable protection", button("Enable protection")],
  ];
  for (const [openerName, how, close] of closes) {
    it(`to ${openerName} when closed by ${how}`, async (t) => {
      const { page } = await app(t, { prepare: protectionOff });
      const { screen, control } = openers[openerName];
      if (screen !== "Home") await nav(page, screen).click();
      const opener = control(page);
      await watchDialog(page);
      await opener.click();
      await dialog(page)
        .getByText(/System Protection is turned off/)
        .waitFor();
      await close(page);
      await dialog(page).waitFor({ state: "detached" });
      assert.equal(await focusAtClose(opener), "opener", "focus as the dialog leaves");
      assert.equal(await isFocused(opener), true, "focus once it has left");
      // And through the rest of the apply, until the control is no longer busy.
      await opener.and(page.locator(':not([aria-disabled="true"])')).waitFor();
      assert.equal(await isFocused(opener), true, "focus once the apply has ended");
    });
  }
});
