import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, hostKind, nav } from "./harness.mjs";

async function openBoost(t, options) {
  const opened = await app(t, options);
  await nav(opened.page, "Game Boost").click();
  await opened.page.getByRole("heading", { name: "Game Boost", level: 1 }).waitFor();
  return opened;
}

const config = async (host) => (await host.invoke("boost_get")).config;
const editor = (page, name) => page.getByRole("region", { name });
const tags = (region) => region.locator(".tag").allTextContents();

describe("Game Boost", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("boosts a detected game from its card, edits both lists and keeps them across a reload", async (t) => {
    const { host, page } = await openBoost(t);
    const toggle = page.getByRole("switch", { name: "Game Boost" });
    await page.getByText("Game Boost is off").waitFor();
    assert.equal(await toggle.getAttribute("aria-checked"), "false");

    // The first game boosted from its card switches Game Boost on.
    const cs2 = page.getByRole("article", { name: "Counter-Strike 2" });
    await cs2.getByRole("button", { name: "Boost this" }).click();
    await cs2.getByRole("button", { name: "Boosted", pressed: true }).waitFor();
    await page.getByText("Game Boost is on").waitFor();

    const games = editor(page, "Boosted games");
    const input = games.getByRole("textbox", { name: "Boosted games" });
    await input.fill("   ");
    assert.equal(await games.getByRole("button", { name: "Add" }).isDisabled(), true);
    await input.fill("D:\\Riot Games\\VALORANT\\live\\VALORANT.exe ");
    await input.press("Enter");
    await games.getByRole("button", { name: "Remove valorant.exe" }).waitFor();
    assert.equal(await input.inputValue(), "");
    // A detected game is managed by its card only, not listed in the editor.
    assert.deepEqual(await tags(games), ["valorant.exe"]);
    // ...and the list still says it is boosted: one truth with the card.
    await games.getByText("Also boosted, from their cards above: Counter-Strike 2").waitFor();

    const close = editor(page, "Close while gaming");
    await close.getByRole("combobox", { name: "Pick a running app" }).selectOption("discord.exe");
    await close.getByRole("textbox", { name: "Close while gaming" }).fill("OneDrive");
    await close.getByRole("button", { name: "Add" }).click();
    await close.getByRole("button", { name: "Remove onedrive.exe" }).waitFor();
    // What is listed is not offered again.
    const offered = await close.getByRole("combobox").locator("option").allTextContents();
    assert.ok(offered.includes("chrome.exe") && !offered.includes("discord.exe") && !offered.includes("onedrive.exe"));
    assert.deepEqual(await config(host), {
      enabled: true,
      games: ["cs2.exe", "valorant.exe"],
      close_apps: ["discord.exe", "onedrive.exe"],
    });

    await page.reload();
    await nav(page, "Game Boost").click();
    await page.getByRole("switch", { name: "Game Boost", checked: true }).waitFor();
    assert.deepEqual(await tags(editor(page, "Close while gaming")), ["discord.exe", "onedrive.exe"]);
    await editor(page, "Boosted games").getByRole("button", { name: "Remove valorant.exe" }).click();
    await page.getByRole("article", { name: "Counter-Strike 2" }).getByRole("button", { name: "Boosted" }).click();
    await page.getByRole("article", { name: "Counter-Strike 2" }).getByRole("button", { name: "Boost this" }).waitFor();
    await editor(page, "Boosted games").getByText("None").waitFor();
    // Emptying the list leaves the switch as the user set it.
    assert.deepEqual(await config(host), { enabled: true, games: [], close_apps: ["discord.exe", "onedrive.exe"] });
  });

  it("adds a picked app only on Enter or Add, and a removed tag hands the focus to the next or the input", async (t) => {
    const { host, page } = await openBoost(t);
    const close = editor(page, "Close while gaming");
    const picker = close.getByRole("combobox", { name: "Pick a running app" });
    await picker.focus();
    await picker.press("ArrowDown");
    await picker.press("ArrowDown");
    // Moving through the offered apps adds none of them.
    assert.deepEqual((await config(host)).close_apps, []);
    assert.deepEqual(await tags(close), []);
    await picker.selectOption("chrome.exe");
    await picker.press("Enter");
    await close.getByRole("button", { name: "Remove chrome.exe" }).waitFor();
    await picker.selectOption("discord.exe");
    await close.getByRole("button", { name: "Add" }).click();
    await picker.selectOption("spotify.exe");
    await picker.press("Enter");
    await close.getByRole("button", { name: "Remove spotify.exe" }).waitFor();
    assert.deepEqual((await config(host)).close_apps, ["chrome.exe", "discord.exe", "spotify.exe"]);

    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
    await close.getByRole("button", { name: "Remove chrome.exe" }).click();
    await close.getByRole("button", { name: "Remove chrome.exe" }).waitFor({ state: "detached" });
    assert.equal(await focused(), "Remove discord.exe");
    await close.getByRole("button", { name: "Remove spotify.exe" }).click();
    await close.getByRole("button", { name: "Remove spotify.exe" }).waitFor({ state: "detached" });
    assert.equal(await focused(), "Close while gaming");
  });

  it("shows a boost starting and ending by its poll, and a failed save is toasted and undone", async (t) => {
    const { host, page } = await openBoost(t, {
      prepare: (host) =>
        host.invoke("boost_set", { config: { enabled: true, games: ["eldenring.exe"], close_apps: [] } }),
    });
    const banner = page.getByText(/^Boosting eldenring\.exe right now$/).and(page.locator("main *"));
    const { pid } = await host.sim("process_start", { name: "eldenring.exe", exe: "D:\\SteamLibrary\\eldenring.exe" });
    await banner.first().waitFor();
    await host.sim("process_end", { pid });
    await banner.first().waitFor({ state: "detached" });

    await host.sim("fail", { operation: "file.write", target: "boost-config" });
    await page.getByRole("switch", { name: "Game Boost", checked: true }).click();
    await page
      .getByRole("status")
      .filter({ hasText: /os error 5|denied/i })
      .waitFor();
    // The reload after the failure shows what is stored: still on.
    await page.getByRole("switch", { name: "Game Boost", checked: true }).waitFor();
    await page.getByText("Game Boost is on").waitFor();
    assert.equal((await config(host)).enabled, true);
  });
  it("toasts a failing poll once per streak and calls the live status stale until a poll succeeds", async (t) => {
    const { page } = await app(t);
    // The page's clock runs the 3-second poll on demand.
    await page.clock.install();
    await nav(page, "Game Boost").click();
    await page.getByRole("switch", { name: "Game Boost" }).waitFor();
    // The host's answer is replaced: the simulated PC has no fault that makes boost_get fail.
    let failing = true;
    let failures = 0;
    await page.route("**/invoke/boost_get", async (route) => {
      if (!failing) return route.continue();
      await route.fulfill({ json: { err: "The pipe has been ended. (os error 109)" } });
      failures += 1;
    });
    await page.evaluate(() => {
      window.toastsShown = 0;
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.addedNodes)
            if (node instanceof HTMLElement && node.matches(".toast")) window.toastsShown += 1;
      }).observe(document.body, { childList: true, subtree: true });
    });
    const toast = page.getByRole("status").filter({ hasText: "The pipe has been ended. (os error 109)" });
    const stale = page.getByRole("alert").filter({ hasText: /^Couldn't read Game Boost's live status/ });

    await page.clock.runFor(3000);
    await toast.waitFor();
    await stale.waitFor();
    await toast.click();
    await toast.waitFor({ state: "detached" });
    for (let polls = 2; polls <= 4; polls++) {
      await page.clock.runFor(3000);
      for (let waited = 0; failures < polls; waited += 20) {
        assert.ok(waited < 5000, `poll ${polls} never reached the host`);
        await new Promise((r) => setTimeout(r, 20));
      }
    }
    failing = false;
    await page.clock.runFor(3000);
    await stale.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => window.toastsShown), 1, "one toast for four failed polls");
    await page.getByRole("switch", { name: "Game Boost" }).waitFor();
  });
});
