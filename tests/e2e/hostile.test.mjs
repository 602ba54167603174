import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, hostKind, nav } from "./harness.mjs";

// Names that other programs choose reach the page as data; each must show as its own text.
const PROCESS = "<img src=x onerror=alert(1)>.exe";
const STARTUP_NAME = "<img src=y onerror=alert(2)>";
const STARTUP_COMMAND = '"C:\\Tools\\<img src=z onerror=alert(3)>.exe" --tray';

async function plantNames(host) {
  // Most memory of all, so that Home lists it first; with a path, so Game Boost offers it.
  await host.sim("process_start", {
    name: PROCESS,
    exe: `C:\\Games\\Hostile\\${PROCESS}`,
    working_set: 12 * 1024 ** 3,
    cpu_pct: 40,
  });
  await host.sim("registry_set", {
    hive: "Hkcu",
    path: "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    name: STARTUP_NAME,
    type: "REG_SZ",
    data: STARTUP_COMMAND,
  });
  // The watcher boosts it, so its name also stands in the boost banner.
  await host.invoke("boost_set", { config: { enabled: true, games: [PROCESS], close_apps: [] } });
}

describe(
  "names from the PC",
  { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" },
  () => {
    it("render as text on Home, Game Boost and Startup: no element made, no script run", async (t) => {
      const { page } = await app(t, { prepare: plantNames });
      const dialogs = [];
      page.on("dialog", (d) => {
        dialogs.push(d.message());
        void d.dismiss();
      });
      // Any <img> the page ever makes, even one removed again. (The page's policy would also
      // block an inline handler, so the element itself is what shows an injection.)
      await page.context().addInitScript(() => {
        window.__made = [];
        new MutationObserver((changes) => {
          for (const change of changes)
            for (const node of change.addedNodes)
              if (node.nodeType === 1) {
                if (node.tagName === "IMG") window.__made.push(node.outerHTML);
                for (const img of node.querySelectorAll("img")) window.__made.push(img.outerHTML);
              }
        }).observe(document, { childList: true, subtree: true });
      });
      await page.reload();

      const live = page.getByRole("region", { name: "Live" });
      await live.getByText(PROCESS, { exact: true }).waitFor();

      await nav(page, "Game Boost").click();
      await page.getByText(`Boosting ${PROCESS} right now`, { exact: true }).waitFor({ timeout: 20000 });
      await page.getByRole("region", { name: "Boosted games" }).getByText(PROCESS, { exact: true }).waitFor();
      const offered = page.getByRole("region", { name: "Close while gaming" }).locator("option");
      await page.waitForFunction(
        (name) => [...document.querySelectorAll("option")].some((o) => o.textContent === name),
        PROCESS,
      );
      assert.ok((await offered.allTextContents()).includes(PROCESS), "offered among the running apps");

      await nav(page, "Startup").click();
      await page.getByText(STARTUP_NAME, { exact: true }).waitFor();
      await page.getByText(STARTUP_COMMAND, { exact: true }).waitFor();

      assert.deepEqual(await page.evaluate(() => window.__made), []);
      assert.equal(await page.locator("img").count(), 0);
      assert.deepEqual(dialogs, []);
    });
  },
);
