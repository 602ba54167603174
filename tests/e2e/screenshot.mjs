// Writes PNGs of screens in English and Urdu: node screenshot.mjs OUT_DIR [page ...]
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { openPage, startHost } from "./harness.mjs";

const [out = "screenshots", ...pages] = process.argv.slice(2);
const names = { home: "Home", optimize: "Optimize", boost: "Game Boost", fps: "FPS Test", cleanup: "Cleanup", startup: "Startup", safety: "Safety", settings: "Settings" };
mkdirSync(out, { recursive: true });
const host = await startHost();
try {
  for (const [lang, locale] of [["en", "en-US"], ["ur", "ur-PK"]]) {
    const page = await openPage(host.url, locale);
    for (const id of pages.length ? pages : Object.keys(names)) {
      const index = Object.keys(names).indexOf(id);
      await page.locator("nav button").nth(index).click();
      await page.waitForTimeout(2500);
      await page.screenshot({ path: join(out, `${id}-${lang}.png`) });
    }
    await page.close();
  }
} finally {
  await host.stop();
}
