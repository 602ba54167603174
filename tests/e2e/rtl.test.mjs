import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { app, hostKind } from "./harness.mjs";

// In Urdu, found by place rather than by name: the sidebar's order, the screens' own classes.
const PAGES = ["home", "optimize", "boost", "fps", "cleanup", "startup", "safety", "settings"];
async function openUrdu(t, id, options = {}) {
  const opened = await app(t, { locale: "ur-PK", ...options });
  await opened.page.waitForFunction(() => document.documentElement.dir === "rtl");
  await opened.page.locator("nav button.nav-item").nth(PAGES.indexOf(id)).click();
  await opened.page.locator("main h1").first().waitFor();
  return opened;
}

const direction = (locator) => locator.evaluate((el) => getComputedStyle(el).direction);

/** Where a part of an element's text is drawn: the left edge of its first occurrence. */
const leftOf = (locator, part) =>
  locator.evaluate((el, part) => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent.indexOf(part);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + part.length);
      return range.getBoundingClientRect().left;
    }
    throw new Error(`no text ${part}`);
  }, part);

describe("right to left", { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" }, () => {
  it("keeps a Latin run with a number in order inside Urdu text", async (t) => {
    const { page } = await openUrdu(t, "startup");
    const badge = page.locator("main .badge").filter({ hasText: "32-bit" }).first();
    await badge.waitFor();
    assert.ok((await leftOf(badge, "32")) < (await leftOf(badge, "bit")), "reads 32-bit, not bit-32");
  });

  it("lays inputs out by their own text, and empty ones, with their placeholders, by the page's", async (t) => {
    const { page } = await openUrdu(t, "optimize");
    const share = page.locator("main .share input");
    assert.equal(await direction(share), "rtl");
    await share.fill("VLS1-Z2FtZV9tb2Rl");
    assert.equal(await direction(share), "ltr");
    await share.fill("کوڈ");
    assert.equal(await direction(share), "rtl");
    const search = page.locator("main input[type=search]");
    await search.fill("valorant");
    assert.equal(await direction(search), "ltr");
  });

  it("pads tags by their start and cuts long game names at their end", async (t) => {
    const { page } = await openUrdu(t, "boost", {
      prepare: (host) =>
        host.invoke("boost_set", { config: { enabled: false, games: [], close_apps: ["discord.exe"] } }),
    });
    const tag = page.locator("main .tag").first();
    await tag.waitFor();
    const pad = await tag.evaluate((el) => [getComputedStyle(el).paddingRight, getComputedStyle(el).paddingLeft]);
    assert.deepEqual(pad, ["10px", "4px"], "the start edge is the right one");

    // Cards narrower than their names, so the names overflow.
    await page.addStyleTag({ content: ".game-grid { grid-template-columns: repeat(auto-fill, 96px) !important; }" });
    const boxes = page.locator("main .game-card .ellipsis");
    await boxes.first().waitFor();
    let cut = 0;
    for (const box of await boxes.all()) {
      const { overflows, left, text } = await box.evaluate((el) => ({
        overflows: el.scrollWidth > el.clientWidth,
        left: el.getBoundingClientRect().left,
        text: el.textContent,
      }));
      if (!overflows) continue;
      cut += 1;
      assert.ok((await leftOf(box, text.slice(0, 2))) >= left - 0.5, `${text} keeps its start`);
    }
    assert.ok(cut > 0, "some name overflows its card");
  });
});
