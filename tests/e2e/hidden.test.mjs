import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, nav } from "./harness.mjs";

// The page as a minimised window shows it: hidden, as document.visibilityState says. The test
// sets that state itself (a browser tab cannot be minimised) and drives the page's timers with
// Playwright's clock, so 30 seconds pass at once. Every command the page sends is counted as it
// calls fetch, so nothing is missed between a timer and the request going out.
function hideable() {
  window.commandsSent = [];
  const send = window.fetch;
  window.fetch = (url, init) => {
    window.commandsSent.push(String(url));
    return send(url, init);
  };
  let hidden = false;
  Object.defineProperty(Document.prototype, "visibilityState", { get: () => (hidden ? "hidden" : "visible") });
  Object.defineProperty(Document.prototype, "hidden", { get: () => hidden });
  window.setPageHidden = (value) => {
    hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

describe("a hidden page", () => {
  for (const [screen, command] of [
    ["Home", "monitor_sample"],
    ["Game Boost", "boost_get"],
  ]) {
    it(`sends no command for 30 s while hidden on ${screen}, and polls again once shown`, async (t) => {
      const { page } = await app(t);
      await page.clock.install();
      await page.addInitScript(hideable);
      await page.reload();
      const polled = (name) => page.waitForRequest((r) => r.method() === "POST" && r.url().includes(`/invoke/${name}`));
      if (screen !== "Home") {
        const first = polled(command);
        await nav(page, screen).click();
        await first;
      } else {
        await polled(command);
      }
      // Let what was asked before the page was hidden be answered.
      await page.clock.runFor(2000);

      const before = await page.evaluate(() => {
        window.setPageHidden(true);
        return window.commandsSent.length;
      });
      await page.clock.runFor(30_000);
      const sent = await page.evaluate((from) => window.commandsSent.slice(from), before);
      assert.deepEqual(sent, [], "no command while hidden");

      const again = polled(command);
      await page.evaluate(() => window.setPageHidden(false));
      await again;
    });
  }
});
