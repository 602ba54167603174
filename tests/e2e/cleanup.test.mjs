import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, hostKind, isFocused, nav } from "./harness.mjs";

const NAMES = {
  UserTemp: "Temporary files",
  WindowsTemp: "Windows temporary files",
  ShaderCache: "Shader caches",
  CrashDumps: "Crash dumps",
  ErrorReports: "Error reports",
  BrowserCache: "Browser caches",
};

async function openCleanup(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "Cleanup").click();
  await opened.page.getByRole("heading", { name: "Cleanup", level: 1 }).waitFor();
  return opened;
}

/** What the simulated PC holds now, per category. */
async function scans(host) {
  const out = {};
  for (const category of Object.keys(NAMES)) out[category] = await host.invoke("cleanup_scan", { category });
  return out;
}

// Cleaning these costs the gamer something: unticked at first, with a note.
const COSTLY = ["ShaderCache", "BrowserCache"];

// The sim's junk is below 1 MB in every case these tests meet.
const kb = (bytes) => (bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`);
const row = (page, category) =>
  page.locator("label.clean-row").filter({ has: page.getByRole("checkbox", { name: NAMES[category], exact: true }) });
const size = (page, category) => row(page, category).locator(".clean-size");
const cleanButton = (page) => page.getByRole("button", { name: /^(Clean |Scanning…|Cleaning…)/ }).last();
/** Waits until every category has its size and the scan button is free again. */
const scanned = (page) =>
  page.waitForFunction(() => {
    const sizes = [...document.querySelectorAll(".clean-size")];
    const scan = [...document.querySelectorAll("button")].find((b) => b.textContent === "Scan");
    return sizes.length === 6 && sizes.every((s) => s.textContent !== "") && scan && !scan.disabled;
  });

describe("Cleanup", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("measures every category, leaves shader and browser caches out with their cost, names the blocking browser and needs a selection", async (t) => {
    const { host, page } = await openCleanup(t);
    await scanned(page);
    const found = await scans(host);
    for (const [category, report] of Object.entries(found)) {
      assert.equal(await size(page, category).textContent(), kb(report.bytes), category);
      const ticked = await page.getByRole("checkbox", { name: NAMES[category], exact: true }).isChecked();
      assert.equal(ticked, !COSTLY.includes(category), category);
      assert.equal(
        await row(page, category)
          .getByText(/^Costs you something: /)
          .count(),
        COSTLY.includes(category) ? 1 : 0,
      );
    }
    await row(page, "ShaderCache")
      .getByText(/games rebuild these on their next start, and the first minutes can stutter/)
      .waitFor();
    await row(page, "BrowserCache")
      .getByText(/each site's first visit is slower/)
      .waitFor();
    assert.deepEqual(found.BrowserCache.blocked_by, ["chrome.exe"]);
    await row(page, "BrowserCache").getByText("Close chrome.exe to clean this fully.").waitFor();
    assert.equal(
      await row(page, "UserTemp")
        .getByText(/^Close /)
        .count(),
      0,
    );

    const total = Object.values(found).reduce((sum, r) => sum + (COSTLY.includes(r.category) ? 0 : r.bytes), 0);
    assert.equal(await cleanButton(page).textContent(), `Clean ${kb(total)}`);
    assert.equal(await cleanButton(page).isEnabled(), true);
    // Clicking anywhere on a row toggles it.
    await row(page, "ShaderCache").locator("strong").click();
    assert.equal(await cleanButton(page).textContent(), `Clean ${kb(total + found.ShaderCache.bytes)}`);

    for (const name of Object.values(NAMES)) await page.getByRole("checkbox", { name, exact: true }).uncheck();
    assert.equal(await cleanButton(page).textContent(), "Clean 0 B");
    assert.equal(await cleanButton(page).isDisabled(), true);
  });

  it("cleans the selection, reports what it freed, and the rescan shows what is left", async (t) => {
    const { host, page } = await openCleanup(t);
    await scanned(page);
    const before = await scans(host);
    await page.getByRole("checkbox", { name: NAMES.CrashDumps, exact: true }).uncheck();
    const chosen = await cleanButton(page).textContent();
    // It asks first, in the page's own dialog, naming what goes; Escape deletes nothing.
    await cleanButton(page).click();
    const ask = page.getByRole("alertdialog", { name: "Delete these files?" });
    await ask.waitFor();
    // The size is isolated (U+2068 … U+2069), so it keeps its order inside right-to-left text.
    assert.ok(
      (await ask.textContent()).includes(
        `\u2068${chosen.replace(/^Clean /, "")}\u2069 of junk files in the chosen categories will be deleted.`,
      ),
    );
    await page.keyboard.press("Escape");
    await ask.waitFor({ state: "detached" });
    assert.deepEqual(await scans(host), before);
    await cleanButton(page).click();
    await ask.getByRole("button", { name: "Delete", exact: true }).click();
    const banner = page.getByRole("status").filter({ hasText: /^Freed / });
    await banner.waitFor();
    await scanned(page);
    const after = await scans(host);

    const freed = ["UserTemp", "WindowsTemp", "ErrorReports"];
    const bytes = freed.reduce((sum, c) => sum + before[c].bytes - after[c].bytes, 0);
    const files = freed.reduce((sum, c) => sum + before[c].files - after[c].files, 0);
    assert.ok(bytes > 0);
    assert.match(
      await banner.textContent(),
      new RegExp(`^Freed ${kb(bytes).replace(".", "\\.")} \\(${files} files\\)\\.`),
    );
    // Unticked categories keep their files; the rescan's sizes are on screen.
    assert.deepEqual(after.CrashDumps, before.CrashDumps);
    assert.deepEqual(after.ShaderCache, before.ShaderCache);
    assert.deepEqual(after.BrowserCache, before.BrowserCache);
    for (const [category, report] of Object.entries(after))
      assert.equal(await size(page, category).textContent(), kb(report.bytes), category);
    assert.ok(after.UserTemp.bytes < before.UserTemp.bytes);
    // What it freed was of that choice: a new choice clears it.
    await page.getByRole("checkbox", { name: NAMES.CrashDumps, exact: true }).check();
    await banner.waitFor({ state: "detached" });

    // With Chrome closed its cache counts too, and nothing asks to close it.
    const { list } = await host.sim("get_section", { section: "processes" });
    for (const p of list.filter((p) => p.name === "chrome.exe")) await host.sim("process_end", { pid: p.pid });
    await page.getByRole("button", { name: "Scan", exact: true }).click();
    await scanned(page);
    const open = await host.invoke("cleanup_scan", { category: "BrowserCache" });
    assert.ok(open.bytes > after.BrowserCache.bytes);
    assert.equal(await size(page, "BrowserCache").textContent(), kb(open.bytes));
    assert.equal(
      await row(page, "BrowserCache")
        .getByText(/^Close /)
        .count(),
      0,
    );
  });
  it("shows each target it left alone, and why, instead of an empty size", async (t) => {
    const { host, page } = await openCleanup(t, {
      prepare: (host) =>
        host.sim("set_owner", { path: "C:\\Users\\Player\\AppData\\Local", account: "Administrators" }),
    });
    await scanned(page);
    const report = await host.invoke("cleanup_scan", { category: "UserTemp" });
    assert.equal(report.refused.length, 1);
    assert.match(report.refused[0], /belongs to another account/);
    await row(page, "UserTemp").getByText("Not cleaned:").waitFor();
    await row(page, "UserTemp").getByText(report.refused[0], { exact: true }).waitFor();
    assert.equal(await row(page, "WindowsTemp").getByText("Not cleaned:").count(), 0);
  });

  it("keeps a failed clean's message through the rescan, and shows a failed scan as failed with a retry", async (t) => {
    const { host, page } = await openCleanup(t);
    await scanned(page);
    // The host's answer is replaced: the simulated PC has no way to make a whole clean fail.
    await page.route("**/invoke/cleanup_run", (route) =>
      route.fulfill({ json: { err: "Access is denied. (os error 5)" } }),
    );
    await cleanButton(page).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete", exact: true }).click();
    const failedClean = page.getByRole("alert").filter({ hasText: "Cleaning failed: Access is denied. (os error 5)" });
    await failedClean.waitFor();
    await scanned(page);
    assert.equal(await failedClean.count(), 1, "the rescan keeps the message");
    // The next thing the user does clears it.
    await page.getByRole("checkbox", { name: NAMES.CrashDumps, exact: true }).uncheck();
    await failedClean.waitFor({ state: "detached" });
    await page.unroute("**/invoke/cleanup_run");

    await page.route("**/invoke/cleanup_scan", (route) =>
      route.request().postDataJSON().category === "ShaderCache"
        ? route.fulfill({ json: { err: "The device is not ready. (os error 21)" } })
        : route.continue(),
    );
    const scan = page.getByRole("button", { name: "Scan", exact: true });
    await scan.click();
    await row(page, "ShaderCache").getByText("Couldn't measure this: The device is not ready. (os error 21)").waitFor();
    await page.waitForFunction(() =>
      [...document.querySelectorAll("button")].some((b) => b.textContent === "Scan" && !b.disabled),
    );
    assert.equal(await row(page, "ShaderCache").locator(".spin").count(), 0, "no spinner turns for the failed scan");
    const others = await scans(host);
    const total = Object.values(others).reduce(
      (sum, r) => sum + ([...COSTLY, "CrashDumps"].includes(r.category) ? 0 : r.bytes),
      0,
    );
    assert.equal(await cleanButton(page).textContent(), `Clean ${kb(total)}`);
    assert.equal(await cleanButton(page).isEnabled(), true);

    await page.unroute("**/invoke/cleanup_scan");
    await row(page, "ShaderCache").getByRole("button", { name: "Try again" }).click();
    await size(page, "ShaderCache").getByText(kb(others.ShaderCache.bytes), { exact: true }).waitFor();
    assert.equal(
      await row(page, "ShaderCache")
        .getByText(/^Couldn't measure this/)
        .count(),
      0,
    );
  });
  it("keeps focus on Scan while it scans", async (t) => {
    const { page } = await openCleanup(t);
    await scanned(page);
    await page.getByRole("button", { name: "Scan", exact: true }).focus();
    await page.keyboard.press("Enter");
    await scanned(page);
    assert.equal(await isFocused(page.getByRole("button", { name: "Scan", exact: true })), true);
  });
});
