import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { app, isFocused } from "./harness.mjs";

const root = join(fileURLToPath(new URL(".", import.meta.url)), "..", "..");
const AXE = readFileSync(createRequire(join(root, "ui", "package.json")).resolve("axe-core/axe.min.js"), "utf8");
const PAGES = ["home", "optimize", "boost", "fps", "cleanup", "startup", "safety", "settings"];

/** axe-core's findings on the page as it is now, one line per rule and node. */
async function audit(page) {
  // Evaluated through the debugging protocol, which the page's script policy does not govern.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE);
  return page.evaluate(async () =>
    (await window.axe.run(document)).violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`)),
  );
}

describe("accessibility", () => {
  for (const locale of ["en-US", "ur-PK", "ar"]) {
    it(`finds nothing to fix on any screen in ${locale}`, async (t) => {
      const { page } = await app(t, { locale });
      const found = [];
      for (const [i, id] of PAGES.entries()) {
        await page.locator("nav button.nav-item").nth(i).click();
        await page.locator("main h1").first().waitFor();
        // The screen's first answers in: no spinner left.
        await page.locator("main .spin").first().waitFor({ state: "detached" });
        found.push(...(await audit(page)).map((line) => `${id}: ${line}`));
      }
      assert.deepEqual(found, []);
    });
  }

  it("skips past the title bar and the sidebar to the screen", async (t) => {
    const { page } = await app(t);
    await page.locator("main h1").first().waitFor();
    const skip = page.getByRole("button", { name: "Skip to content" });
    const hidden = await skip.boundingBox();
    assert.ok(hidden.y + hidden.height <= 0, "wholly out of sight until it has the focus");
    await page.keyboard.press("Tab");
    assert.ok(await isFocused(skip));
    assert.ok((await skip.boundingBox()).y >= 0, "shown while it has the focus");
    await page.keyboard.press("Enter");
    assert.ok(await isFocused(page.locator("main")));
    await page.keyboard.press("Tab");
    assert.ok(await page.evaluate(() => document.querySelector("main").contains(document.activeElement)));
  });
});
