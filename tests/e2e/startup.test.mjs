import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { app, hostKind, isFocused, nav } from "./harness.mjs";

const APPROVED = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
const MACHINE = new Set(["MachineRun", "MachineRun32", "MachineFolder"]);

async function openStartup(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "Startup").click();
  await opened.page.getByRole("heading", { name: "Startup apps", level: 1 }).waitFor();
  await opened.page.getByText(/^\d+ of \d+ start with Windows$/).waitFor();
  return opened;
}

/** The first byte of the item's StartupApproved flag: 2 on, 3 off, null when none is written. */
async function approval(host, hive, key, name) {
  const value = await host.sim("registry_get", { hive, path: `${APPROVED}\\${key}`, name });
  return value === null ? null : value.data[0];
}

const rows = (page) => page.locator("main li.list-row");
const counted = async (host) => {
  const list = await host.invoke("startup_list");
  return `${list.filter((i) => i.enabled).length} of ${list.length} start with Windows`;
};

describe("Startup", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("lists, searches and switches items off and on, kept in the registry; a refused switch is toasted", async (t) => {
    const { host, page } = await openStartup(t);
    const list = await host.invoke("startup_list");
    assert.equal(await rows(page).count(), list.length);
    await page.getByText(await counted(host)).waitFor();
    // Shortcuts show without ".lnk"; nothing needs admin for an administrator.
    await page.getByRole("switch", { name: "Rainmeter", exact: true }).waitFor();
    const names = await rows(page).locator("strong").allTextContents();
    assert.ok(names.includes("Logitech G HUB") && !names.some((n) => /\.lnk$/i.test(n)), names.join());
    assert.equal(await page.getByText("Needs admin", { exact: true }).count(), 0);

    const search = page.getByRole("searchbox", { name: "Search apps…" });
    await search.fill("  ONEDRIVE\\onedrive.exe ");
    assert.deepEqual(await rows(page).locator("strong").allTextContents(), ["OneDrive"]);
    await search.fill("no such program");
    await page.getByText("No startup apps found.").waitFor();
    await search.fill("");

    const discord = page.getByRole("switch", { name: "Discord" });
    await discord.click();
    await page.getByRole("switch", { name: "Discord", checked: false }).waitFor();
    assert.equal(await approval(host, "Hkcu", "Run", "Discord"), 3);
    await page.getByText(await counted(host)).waitFor();
    await page.getByRole("switch", { name: "Rainmeter" }).click();
    await page.getByRole("switch", { name: "Rainmeter", checked: false }).waitFor();
    assert.equal(await approval(host, "Hkcu", "StartupFolder", "Rainmeter.lnk"), 3);

    await page.reload();
    await nav(page, "Startup").click();
    await page.getByRole("switch", { name: "Discord", checked: false }).click();
    await page.getByRole("switch", { name: "Discord", checked: true }).waitFor();
    assert.equal(await approval(host, "Hkcu", "Run", "Discord"), 2);
    assert.equal(await page.getByRole("switch", { name: "Rainmeter" }).getAttribute("aria-checked"), "false");

    // The page still believes it is an administrator; Windows says otherwise.
    await host.sim("set_elevated", { elevated: false });
    const before = await approval(host, "Hklm", "Run", "SecurityHealth");
    await page.getByRole("switch", { name: "SecurityHealth", checked: true }).click();
    await page.getByRole("status").filter({ hasText: "Needs administrator rights." }).waitFor();
    assert.equal(await page.getByRole("switch", { name: "SecurityHealth" }).getAttribute("aria-checked"), "true");
    assert.equal(await approval(host, "Hklm", "Run", "SecurityHealth"), before);
    assert.equal(await page.getByRole("switch", { name: "Discord" }).isEnabled(), true);
  });

  it("says what each entry's program is and marks one whose file is gone; search and order stay", async (t) => {
    const { host, page } = await openStartup(t);
    const row = (name) => rows(page).filter({ has: page.getByRole("switch", { name, exact: true }) });
    await row("Steam").getByText("Valve Corporation · Steam").waitFor();
    await row("SecurityHealth").getByText("Microsoft Corporation · Windows Security notification icon").waitFor();
    await row("Logitech Download Assistant")
      .getByText("Microsoft Corporation · Windows host process (Rundll32)")
      .waitFor();
    // The Realtek service's file is not on this PC; a shortcut exists but has no version resource.
    await row("RtkAudUService").getByText("Program missing", { exact: true }).waitFor();
    assert.equal(await page.getByText("Program missing", { exact: true }).count(), 1);
    assert.equal(await row("Rainmeter").locator(".small.muted").count(), 0);

    const names = await rows(page).locator("strong").allTextContents();
    const list = await host.invoke("startup_list");
    assert.deepEqual(
      names,
      list.map((i) => i.name.replace(/\.lnk$/i, "")),
    );
    const search = page.getByRole("searchbox", { name: "Search apps…" });
    await search.fill("steam.exe");
    assert.deepEqual(await rows(page).locator("strong").allTextContents(), ["Steam"]);
    await row("Steam").getByText("Valve Corporation · Steam").waitFor();
    await search.fill("");

    // The program goes away: after a refresh its entry is marked, and nothing else changes.
    rmSync(join(host.simDir, "drive", "C", "Program Files (x86)", "Steam", "steam.exe"));
    await page.getByRole("button", { name: "Refresh" }).click();
    await row("Steam").getByText("Program missing", { exact: true }).waitFor();
    assert.equal(await row("Steam").getByText("Valve Corporation").count(), 0);
    assert.equal(await page.getByText("Program missing", { exact: true }).count(), 2);
    assert.deepEqual(await rows(page).locator("strong").allTextContents(), names);
  });

  it("lists its entries when their details cannot be had", async (t) => {
    const { page } = await app(t);
    await page.route("**/invoke/program_details", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: '{"err": "no details today"}' }),
    );
    await nav(page, "Startup").click();
    await page.getByRole("switch", { name: "Steam", exact: true }).waitFor();
    assert.equal(await page.getByText("Program missing", { exact: true }).count(), 0);
    assert.equal(await page.getByText("Valve Corporation · Steam").count(), 0);
    assert.equal(await page.getByRole("alert").filter({ hasText: "no details today" }).count(), 0);
  });

  it("in Limited mode marks machine-wide items as needing admin and switches only the user's", async (t) => {
    const { host, page } = await openStartup(t, { prepare: (host) => host.sim("set_elevated", { elevated: false }) });
    const list = await host.invoke("startup_list");
    const machine = list.filter((i) => MACHINE.has(i.source));
    assert.ok(machine.length > 0);
    assert.equal(await page.getByText("Needs admin", { exact: true }).count(), machine.length);
    for (const item of list) {
      const name = item.name.replace(/\.lnk$/i, "");
      const locked = await page.getByRole("switch", { name, exact: true }).isDisabled();
      assert.equal(locked, MACHINE.has(item.source), name);
    }
    const oneDrive = page.getByRole("switch", { name: "OneDrive" });
    await oneDrive.click();
    await page.getByRole("switch", { name: "OneDrive", checked: false }).waitFor();
    assert.equal(await approval(host, "Hkcu", "Run", "OneDrive"), 3);
  });
  it("keeps focus on a switch while its call runs", async (t) => {
    const { host, page } = await openStartup(t);
    const discord = page.getByRole("switch", { name: "Discord" });
    await discord.focus();
    await page.keyboard.press("Space");
    await page.getByRole("switch", { name: "Discord", checked: false }).waitFor();
    assert.equal(await isFocused(discord), true);
    assert.equal(await approval(host, "Hkcu", "Run", "Discord"), 3);
  });
});
