import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, appliedIds, hostKind, isFocused, nav } from "./harness.mjs";

const CODE = "VLS1-" + Buffer.from("game_mode,power_high").toString("base64").replace(/=+$/, "");

async function openOptimize(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "Optimize").click();
  await opened.page.getByRole("heading", { name: "Optimizations", exact: true }).waitFor();
  return opened;
}

describe("Optimize", () => {
  it("switches a tweak on and off", async (t) => {
    const { host, page } = await openOptimize(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: [], skipRestore: true }),
    });
    const gameMode = page.getByRole("switch", { name: "Windows Game Mode on" });
    await gameMode.click();
    if (hostKind === "wine") {
      // Wine's powershell.exe is a stub: it makes no restore point, and Velocis says so.
      const box = page.getByRole("dialog", { name: "Could not create a restore point" });
      await box.getByText(/^Windows made no restore point, although it reported no error/).waitFor();
      await box.getByRole("button", { name: "Continue without" }).click();
    }
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: true }).waitFor();
    assert.deepEqual(await appliedIds(host), ["game_mode"]);
    await nav(page, /Optimize 1/.source).waitFor();
    await gameMode.click();
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: false }).waitFor();
    assert.deepEqual(await appliedIds(host), []);
  });

  it("filters by category and search", async (t) => {
    const { page } = await openOptimize(t);
    await page.getByRole("button", { name: /^Network 1$/ }).click();
    assert.equal(await page.getByRole("switch").count(), 1);
    await page.getByRole("button", { name: /^All 26$/ }).click();
    await page.getByRole("searchbox", { name: "Search tweaks…" }).fill("  MOUSE ");
    assert.equal(await page.getByRole("switch").count(), 1);
    await page.getByRole("switch", { name: "Mouse acceleration off" }).waitFor();
  });

  it("copies the applied set as a share code and imports it on another PC", async (t) => {
    const { page } = await openOptimize(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["power_high", "game_mode"], skipRestore: true }),
    });
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: true }).waitFor();
    await page.getByRole("button", { name: "Copy my setup" }).click();
    await page.getByText("Copied! Share this code with a friend.").waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), CODE);

    const other = await openOptimize(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["game_mode"], skipRestore: true }),
    });
    const input = other.page.getByRole("textbox", { name: "Share code" });
    await input.fill(`vls1-${CODE.slice(5)}`);
    await other.page.getByRole("button", { name: "Import" }).click();
    await other.page.getByText("That code is not a valid Velocis setup.").waitFor();
    assert.deepEqual(await appliedIds(other.host), ["game_mode"]);

    await input.fill(`\n  ${CODE}  \n`);
    await other.page.getByRole("button", { name: "Import" }).click();
    await other.page.getByText("1 tweaks applied.").waitFor();
    assert.deepEqual(await appliedIds(other.host), ["game_mode", "power_high"]);
    assert.equal(await input.inputValue(), "");
  });
  it("marks a tweak changed behind Velocis' back, applies it again and still reverts to the original", async (t) => {
    const delay = { hive: "Hkcu", path: "Control Panel\\Desktop", name: "MenuShowDelay" };
    const { host, page } = await app(t, {
      prepare: async (host) => {
        await host.sim("registry_set", { ...delay, type: "REG_SZ", data: "400" });
        await host.invoke("apply_tweaks", { ids: ["menu_delay_short"], skipRestore: true });
        await host.sim("registry_set", { ...delay, type: "REG_SZ", data: "250" });
      },
    });
    await page.getByText("1 changed since applied").waitFor();
    await nav(page, "Optimize").click();
    const card = page.getByRole("article").filter({ hasText: "Snappier menus" });
    await card.getByText("Changed since you applied it").waitFor();
    await card.getByRole("button", { name: "Apply again" }).click();
    await card.getByText("Changed since you applied it").waitFor({ state: "detached" });
    assert.deepEqual((await host.sim("registry_get", delay)).data, "100");
    await card.getByRole("switch", { name: "Snappier menus", checked: true }).click();
    await card.getByRole("switch", { name: "Snappier menus", checked: false }).waitFor();
    assert.deepEqual((await host.sim("registry_get", delay)).data, "400");
  });

  it("says on the cards of policy tweaks that Windows will call the PC managed", async (t) => {
    const { page } = await openOptimize(t);
    const managed = page
      .getByRole("article")
      .filter({ hasText: "While on, Windows Settings says “Some settings are managed by your organization”" });
    await managed.first().waitFor();
    assert.equal(await managed.count(), 4);
  });

  it("in Limited mode marks and locks the tweaks that need administrator rights, and Home counts them", async (t) => {
    const { host, page } = await openOptimize(t, { prepare: (host) => host.sim("set_elevated", { elevated: false }) });
    const rows = await host.invoke("list_tweaks");
    const locked = rows.filter((tw) => tw.needs_admin);
    assert.ok(locked.length > 0 && locked.length < rows.length);
    const marked = page.getByRole("article").filter({ hasText: "Needs administrator rights" });
    await marked.first().waitFor();
    assert.equal(await marked.count(), locked.length);
    for (const tw of rows)
      assert.equal(
        await page.getByRole("switch", { name: tw.name_en, exact: true }).isDisabled(),
        tw.needs_admin,
        tw.id,
      );
    // What needs no rights still applies, once the restore point Windows refuses is skipped.
    await page.getByRole("switch", { name: "Snappier menus" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Continue without" }).click();
    await page.getByRole("switch", { name: "Snappier menus", checked: true }).waitFor();

    await nav(page, "Home").click();
    await page.getByRole("radio", { name: /^Max/ }).click();
    const ids = await host.invoke("preset_ids", { preset: "Max" });
    const pending = rows.filter((tw) => ids.includes(tw.id) && tw.id !== "menu_delay_short");
    const admin = pending.filter((tw) => tw.needs_admin).length;
    assert.ok(admin > 0);
    await page
      .getByText(
        new RegExp(
          `^${pending.length} tweaks will be applied.* · ${admin} of them need administrator rights and cannot be applied in Limited mode$`,
        ),
      )
      .waitFor();
  });

  it("names on each card the presets that apply it on this PC's class", async (t) => {
    const { host, page } = await openOptimize(t);
    const card = (name) => page.getByRole("article").filter({ has: page.getByRole("heading", { name, exact: true }) });
    // The simulated PC is high-end: Background Store apps off is recommended for low and mid only.
    await card("Windows Game Mode on").getByText("In Lite, Balanced, and Max", { exact: true }).waitFor();
    await card("Background Store apps off").getByText("In no preset on this PC", { exact: true }).waitFor();
    const high = await host.invoke("preset_ids", { preset: "Max" });
    assert.ok(high.includes("game_mode") && !high.includes("background_apps_off"));
  });

  it("keeps focus on a switch and on a preset button while their calls run", async (t) => {
    const { host, page } = await openOptimize(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: [], skipRestore: true }),
    });
    const gameMode = page.getByRole("switch", { name: "Windows Game Mode on" });
    await gameMode.focus();
    await page.keyboard.press("Space");
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: true }).waitFor();
    assert.equal(await isFocused(gameMode), true);
    await page.keyboard.press("Space");
    await page.getByRole("switch", { name: "Windows Game Mode on", checked: false }).waitFor();
    assert.equal(await isFocused(gameMode), true);

    const lite = page.getByRole("button", { name: "Lite", exact: true });
    await lite.focus();
    await page.keyboard.press("Enter");
    await page
      .getByRole("status")
      .filter({ hasText: /^\d+ tweaks applied\.$/ })
      .waitFor();
    assert.equal(await isFocused(lite), true);
    assert.deepEqual(await appliedIds(host), await host.invoke("preset_ids", { preset: "Lite" }));
  });
});
