import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, appliedIds, hostKind, isFocused, nav } from "./harness.mjs";

async function openSafety(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "Safety").click();
  await opened.page.getByRole("heading", { name: "Safety center", level: 1 }).waitFor();
  return opened;
}

const changes = (page) => page.getByRole("region", { name: /^Active changes/ });
const points = (page) => page.getByRole("region", { name: "System restore points" });
/** Polls the simulated PC until `check` holds (up to 5 s). */
async function until(check) {
  for (let i = 0; i < 50; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail("the simulated PC never got there");
}

const toast = (page, text) => page.getByRole("status").filter({ hasText: text });

describe("Safety", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("lists the applied changes and reverts them one by one, a refused revert staying listed", async (t) => {
    const { host, page } = await openSafety(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["game_mode", "menu_delay_short"], skipRestore: true }),
    });
    await changes(page).getByRole("heading", { name: "Active changes 2" }).waitFor();
    const rowOf = (name) => changes(page).getByRole("listitem").filter({ hasText: name });
    await rowOf("Windows Game Mode on")
      .getByText(/^FPS & input lag · Applied .+/)
      .waitFor();

    await rowOf("Windows Game Mode on").getByRole("button", { name: "Revert" }).click();
    await rowOf("Windows Game Mode on").waitFor({ state: "detached" });
    await changes(page).getByRole("heading", { name: "Active changes 1" }).waitFor();
    assert.deepEqual(await appliedIds(host), ["menu_delay_short"]);

    await host.sim("fail", { operation: "registry.set", target: "MenuShowDelay" });
    const menu = changes(page).getByRole("listitem");
    await menu.getByRole("button", { name: "Revert" }).click();
    await toast(page, /os error 5/).waitFor();
    await menu.getByRole("button", { name: "Revert" }).and(page.locator(":enabled")).waitFor();
    assert.deepEqual(await appliedIds(host), ["menu_delay_short"]);

    await host.sim("clear_faults");
    await menu.getByRole("button", { name: "Revert" }).click();
    await changes(page).getByText("Velocis has not changed anything on this PC.").waitFor();
    assert.deepEqual(await appliedIds(host), []);
  });

  it("shows the restore points and creates one, with protection off, and refused", async (t) => {
    const { host, page } = await openSafety(t);
    const shown = points(page).getByRole("listitem");
    await shown.first().waitFor();
    // Windows' local "2026-11-30T19:42:07", in the page's date format as every other date.
    assert.deepEqual(await shown.allTextContents(), [
      "Installed NVIDIA Graphics DriverNov 30, 2026, 7:42 PM",
      "Windows Modules InstallerNov 12, 2026, 3:14 AM",
    ]);

    const now = 1796115600;
    await host.sim("set_clock", { now });
    const create = points(page).getByRole("button", { name: "Create restore point" });
    await create.click();
    await toast(page, "Restore point created.").waitFor();
    const made = await host.invoke("restore_points");
    assert.equal(made.length, 3);
    const fresh = made.find((p) => p.SequenceNumber !== 41 && p.SequenceNumber !== 42);
    await points(page).getByText(fresh.Description, { exact: true }).waitFor();

    // One point per 10 minutes at most, however often the button is pressed.
    await create.click();
    await toast(
      page,
      "No new restore point was made: Velocis made one less than a minute ago, and it makes at most one every 10 minutes.",
    ).waitFor();
    assert.equal((await host.invoke("restore_points")).length, 3);
    await host.sim("set_clock", { now: now + 600 });

    await host.sim("set_protection", { on: false });
    await create.click();
    await toast(
      page,
      "System Protection is turned off on drive C:, so Windows cannot create a restore point.",
    ).waitFor();
    await host.sim("set_protection", { on: true });
    // Windows skips a point inside its own creation window, and says so only as a warning.
    await host.sim("set_restore_window", { minutes: 1440 });
    await create.click();
    await toast(
      page,
      "Windows made no restore point, although it reported no error (it may skip one when another was made recently). Windows made no restore point: WARNING: A new system restore point cannot be created",
    ).waitFor();
    await host.sim("set_restore_window", { minutes: null });
    assert.equal((await host.invoke("restore_points")).length, 3);
    await host.sim("fail", { operation: "launch.run", target: "powershell" });
    await create.click();
    await toast(page, "Access is denied. (os error 5)").waitFor();
    await host.sim("clear_faults");
    assert.equal((await host.invoke("restore_points")).length, 3);

    await points(page).getByRole("button", { name: "Open System Restore" }).click();
    await until(async () => (await host.sim("get_section", { section: "restore" })).opened === 1);
  });

  it("asks for administrator rights before listing or creating restore points", async (t) => {
    const { page } = await openSafety(t, { prepare: (host) => host.sim("set_elevated", { elevated: false }) });
    await page.getByText("Limited mode", { exact: true }).waitFor();
    await points(page).getByText("Run Velocis as administrator to see restore points.").waitFor();
    assert.equal(await points(page).getByRole("button", { name: "Create restore point" }).isDisabled(), true);
    assert.equal(await points(page).getByRole("listitem").count(), 0);
    await page.getByText("Windows Defender and antivirus").waitFor();
  });
  it("keeps keyboard focus in the list when a reverted row leaves it", async (t) => {
    const { host, page } = await openSafety(t, {
      prepare: (host) => host.invoke("apply_tweaks", { ids: ["game_mode", "menu_delay_short"], skipRestore: true }),
    });
    await changes(page).getByRole("heading", { name: "Active changes 2" }).waitFor();
    const reverts = changes(page).getByRole("button", { name: "Revert" });
    await reverts.first().focus();
    await page.keyboard.press("Enter");
    await changes(page).getByRole("heading", { name: "Active changes 1" }).waitFor();
    await page.waitForFunction(() => document.activeElement !== document.body);
    assert.equal(await isFocused(reverts.first()), true, "the row that took its place has focus");
    await page.keyboard.press("Enter");
    await changes(page).getByText("Velocis has not changed anything on this PC.").waitFor();
    await page.waitForFunction(() => document.activeElement !== document.body);
    assert.equal(await isFocused(changes(page).getByRole("heading", { name: "Active changes 0" })), true);
    assert.deepEqual(await appliedIds(host), []);
  });
  it("keeps focus on Create restore point while it creates one", async (t) => {
    const { page } = await openSafety(t);
    const create = points(page).getByRole("button", { name: "Create restore point" });
    await create.focus();
    await page.keyboard.press("Enter");
    await toast(page, "Restore point created.").waitFor();
    await create.waitFor();
    assert.equal(await isFocused(create), true);
  });
});
