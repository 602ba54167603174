// Writes a PNG of each screen in English and Urdu at 1180 × 700, named <page>-<lang>.png,
// and with the FPS screen fps-compare-<lang>.png, two results compared:
//   node tests/e2e/screenshot.mjs OUT_DIR [page ...]
// Against the host the browser tests use (the native dev host on a fresh simulated PC when
// built), with a few tweaks applied so Safety and Home show changes, and, where the host has
// a simulated PC, two FPS tests of a game (closed again since) so FPS Test has results.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { openPage, startHost } from "./harness.mjs";

// In the sidebar's order.
const PAGES = ["home", "optimize", "boost", "fps", "cleanup", "startup", "safety", "settings"];
const [out = "screenshots", ...chosen] = process.argv.slice(2);
const unknown = chosen.filter((id) => !PAGES.includes(id));
if (unknown.length > 0) {
  console.error(`unknown page ${unknown.join(", ")}; pages: ${PAGES.join(" ")}`);
  process.exit(2);
}

mkdirSync(out, { recursive: true });
const host = await startHost();
try {
  await host.invoke("apply_tweaks", { ids: ["game_mode", "menu_delay_short"], skipRestore: true });
  let tests = 0;
  try {
    await host.invoke("boost_set", { config: { enabled: true, games: ["cs2.exe"], close_apps: ["discord.exe"] } });
    const { pid } = await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
    await host.invoke("fps_record", { game: "cs2.exe", seconds: 15, label: "before" });
    await host.invoke("fps_record", { game: "cs2.exe", seconds: 30, label: "after" });
    tests = 2;
    // The game closed again: Game Boost is on and waits for the next one.
    await host.sim("process_end", { pid });
  } catch (e) {
    console.error(`no FPS results: ${e.message}`);
  }
  for (const [lang, locale] of [
    ["en", "en-US"],
    ["ur", "ur-PK"],
  ]) {
    const page = await openPage(host.url, locale);
    try {
      await page.waitForFunction((code) => document.documentElement.lang === code, lang);
      for (const id of chosen.length ? chosen : PAGES) {
        await page.locator("nav button.nav-item").nth(PAGES.indexOf(id)).click();
        await page.locator("main h1").first().waitFor();
        // Let the screen's first answers arrive and its spinners settle.
        await page.waitForTimeout(1500);
        const file = join(out, `${id}-${lang}.png`);
        await page.screenshot({ path: file });
        console.log(file);
        if (id === "fps" && tests === 2) {
          // Both results ticked: the two compared, their charts in view.
          for (const i of [0, 1]) await page.locator("main input[type=checkbox]").nth(i).check();
          const card = page.locator("main section[aria-labelledby=fps-result-game]");
          await card.locator(".fps-legend").waitFor();
          await card.evaluate((el) => el.scrollIntoView({ block: "start" }));
          await page.waitForTimeout(300);
          const compare = join(out, `fps-compare-${lang}.png`);
          await page.screenshot({ path: compare });
          console.log(compare);
        }
      }
    } finally {
      await page.close();
    }
  }
} finally {
  await host.stop();
}
