// Writes a PNG of each screen in English and Urdu at 1180 × 700, named <page>-<lang>.png:
//   node tests/e2e/screenshot.mjs OUT_DIR [page ...]
// Against the host the browser tests use (the native dev host on a fresh simulated PC when
// built), with a few tweaks applied so Safety and Home show changes.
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
  for (const [lang, locale] of [["en", "en-US"], ["ur", "ur-PK"]]) {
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
      }
    } finally {
      await page.close();
    }
  }
} finally {
  await host.stop();
}
