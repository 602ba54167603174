import { h, render } from "preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "../i18n/en";
import { ShellContext, type Shell } from "../shell";
import { RestoreDialog } from "./RestoreDialog";
import { rememberFocus, returnFocus, useFocusReturn } from "./focusReturn";

/**
 * A page just big enough for Preact to render into, with the focus rules of Chromium that the
 * dialog's focus turns on: an element takes focus only while it is in the page, enabled, not
 * inert and focusable; removing the focused element leaves <body> focused at once; an element
 * made inert keeps focus until the browser's fix-up, a task of its own (`fixUpFocus`).
 */
class FakeNode {
  parentNode: FakeElement | null = null;
  childNodes: FakeNode[] = [];
  constructor(
    readonly ownerDocument: FakePage,
    readonly nodeType: number,
  ) {}
  get parentElement() {
    return this.parentNode;
  }
  get nextSibling(): FakeNode | null {
    const siblings = this.parentNode?.childNodes ?? [];
    return siblings[siblings.indexOf(this) + 1] ?? null;
  }
  get firstChild(): FakeNode | null {
    return this.childNodes[0] ?? null;
  }
  get isConnected(): boolean {
    return (this as FakeNode) === this.ownerDocument.documentElement || (this.parentNode?.isConnected ?? false);
  }
  remove() {
    this.parentNode?.removeChild(this);
  }
}

class FakeText extends FakeNode {
  constructor(
    page: FakePage,
    public data: string,
  ) {
    super(page, 3);
  }
}

type Listener = (e: unknown) => void;

class FakeElement extends FakeNode {
  inert = false;
  disabled = false;
  style = { cssText: "", setProperty() {} };
  private attributes = new Map<string, string>();
  private listeners: { type: string; fn: Listener }[] = [];
  constructor(
    page: FakePage,
    readonly localName: string,
    readonly namespaceURI: string | null = null,
  ) {
    super(page, 1);
  }
  get tabIndex() {
    const set = this.attributes.get("tabindex");
    return set !== undefined
      ? Number(set)
      : ["button", "input", "textarea", "select"].includes(this.localName)
        ? 0
        : -1;
  }
  get textContent(): string {
    return this.childNodes.map((n) => (n instanceof FakeText ? n.data : (n as FakeElement).textContent)).join("");
  }
  setAttribute(name: string, value: unknown) {
    this.attributes.set(name.toLowerCase(), String(value));
  }
  removeAttribute(name: string) {
    this.attributes.delete(name.toLowerCase());
  }
  insertBefore(node: FakeNode, before: FakeNode | null) {
    node.remove();
    node.parentNode = this;
    const at = before ? this.childNodes.indexOf(before) : -1;
    this.childNodes.splice(at < 0 ? this.childNodes.length : at, 0, node);
    return node;
  }
  appendChild(node: FakeNode) {
    return this.insertBefore(node, null);
  }
  removeChild(node: FakeNode) {
    this.childNodes.splice(this.childNodes.indexOf(node), 1);
    node.parentNode = null;
    return node;
  }
  addEventListener(type: string, fn: Listener) {
    this.listeners.push({ type, fn });
  }
  removeEventListener(type: string, fn: Listener) {
    this.listeners = this.listeners.filter((l) => l.type !== type || l.fn !== fn);
  }
  click() {
    const event = { type: "click", target: this, currentTarget: this, preventDefault() {} };
    for (const l of this.listeners.filter((l) => l.type === "click")) l.fn.call(this, event);
  }
  contains(node: unknown): boolean {
    return node === this || this.childNodes.some((n) => n instanceof FakeElement && n.contains(node));
  }
  /** Tag names and [attribute] tests, joined by commas: what the page's selectors use. */
  querySelectorAll(selectors: string): FakeElement[] {
    const tests = selectors.split(",").map((s) => /^\s*([a-z]*)(?:\[([a-z-]+)\])?\s*$/.exec(s)!);
    const matches = (el: FakeElement) =>
      tests.some(([, tag, attr]) => (!tag || el.localName === tag) && (!attr || el.attributes.has(attr)));
    const below = (el: FakeElement): FakeElement[] =>
      el.childNodes.flatMap((n) => (n instanceof FakeElement ? [...(matches(n) ? [n] : []), ...below(n)] : []));
    return below(this);
  }
  querySelector(selectors: string) {
    return this.querySelectorAll(selectors)[0] ?? null;
  }
  focus() {
    const inert = (el: FakeElement | null): boolean => el !== null && (el.inert || inert(el.parentNode));
    if (this.isConnected && !this.disabled && !inert(this) && this.tabIndex >= -1 && this.focusable())
      this.ownerDocument.focused = this;
  }
  blur() {
    if (this.ownerDocument.focused === this) this.ownerDocument.focused = null;
  }
  private focusable() {
    return this.attributes.has("tabindex") || this.tabIndex >= 0;
  }
}

class FakePage {
  readonly documentElement = new FakeElement(this, "html");
  readonly body = this.documentElement.appendChild(new FakeElement(this, "body")) as FakeElement;
  focused: FakeElement | null = null;
  private keyListeners: Listener[] = [];
  get activeElement() {
    return this.focused?.isConnected ? this.focused : this.body;
  }
  createElementNS(ns: string | null, name: string) {
    return new FakeElement(this, name, ns);
  }
  createElement(name: string) {
    return new FakeElement(this, name);
  }
  createTextNode(text: string) {
    return new FakeText(this, text);
  }
  addEventListener(_type: string, fn: Listener) {
    this.keyListeners.push(fn);
  }
  removeEventListener(_type: string, fn: Listener) {
    this.keyListeners = this.keyListeners.filter((l) => l !== fn);
  }
  press(key: string) {
    for (const fn of [...this.keyListeners]) fn({ key, shiftKey: false, preventDefault() {} });
  }
  /** The browser's task that moves focus off an element made inert. */
  fixUpFocus() {
    const inert = (el: FakeElement | null): boolean => el !== null && (el.inert || inert(el.parentNode));
    if (this.focused && inert(this.focused)) this.focused = null;
  }
  button(text: string) {
    return this.body.querySelectorAll("button").find((b) => b.textContent === text);
  }
}

let page: FakePage;
beforeEach(() => {
  page = new FakePage();
  vi.stubGlobal("document", page);
  vi.stubGlobal("Node", FakeNode);
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** The shell's part in it: the page behind the dialog is inert while the dialog shows. */
function Shell() {
  const [open, setOpen] = useState(false);
  useFocusReturn(open);
  return h(ShellContext.Provider, { value: { t: en } as unknown as Shell }, [
    h("div", { inert: open }, h("button", { type: "button", onClick: () => setOpen(true) }, "Optimize now")),
    open && h(RestoreDialog, { status: { status: "ProtectionOff" }, onChoice: () => setOpen(false) }),
  ]);
}

/** Runs what a state change queued: Preact renders in a microtask, effects wait for a frame. */
const rendered = () => vi.advanceTimersByTimeAsync(1);
const dialog = () => page.body.querySelector("[aria-modal]");
const focused = () => (page.activeElement === page.body ? "<body>" : page.activeElement.textContent);

describe("the restore dialog's focus", () => {
  // Where the browser's fix-up falls against Preact's after-paint effects (a frame later):
  // before them, an effect that asks what had focus sees <body>.
  it.each([["before"], ["after"]])(
    "goes back to the opener as the dialog leaves, with the fix-up of the inert page %s the effects",
    async (when) => {
      render(h(Shell, null), page.body as unknown as Element);
      const opener = page.button("Optimize now")!;
      opener.focus();
      opener.click();
      await rendered();
      expect(dialog()).not.toBeNull();
      if (when === "before") page.fixUpFocus();
      await vi.runAllTimersAsync();
      page.fixUpFocus();
      expect(focused()).toBe(en.enableProtection);

      page.press("Escape");
      await rendered();
      expect(dialog()).toBeNull();
      expect(focused(), "as the dialog leaves").toBe("Optimize now");
      await vi.runAllTimersAsync();
      expect(focused(), "after the next frame").toBe("Optimize now");
    },
  );
});

/**
 * A busy control, as Home's "Optimize now" or the sidebar's "Revert all": `end` ends the work,
 * the control staying, gone, or disabled (a disabled control keeps focus until the browser's fix-up).
 */
type After = "kept" | "gone" | "disabled";
let end: (after: After) => void = () => {};
function BusyCard() {
  const [busy, setBusy] = useState(false);
  const [after, setAfter] = useState<After>("kept");
  useFocusReturn(busy);
  end = (then) => (setBusy(false), setAfter(then));
  return h("div", null, [
    h("button", { type: "button" }, "Sidebar"),
    h("section", null, [
      h("button", { type: "button" }, "Lite"),
      after === "gone"
        ? h("span", null, "All applied")
        : h("button", { onClick: () => setBusy(true), disabled: after === "disabled" }, "Optimize now"),
    ]),
  ]);
}

describe("a busy control's focus", () => {
  it.each<[string, After, string | null, string]>([
    ["goes to the nearest control when the control gives way", "gone", null, "Lite"],
    ["goes to the nearest control when the control is disabled", "disabled", null, "Lite"],
    ["stays on the control when it remains", "kept", null, "Optimize now"],
    ["stays where the user moved it", "gone", "Sidebar", "Sidebar"],
  ])("%s", async (_what, after, movedTo, expected) => {
    render(h(BusyCard, null), page.body as unknown as Element);
    const button = page.button("Optimize now")!;
    button.focus();
    button.click();
    await rendered();
    if (movedTo) page.button(movedTo)!.focus();
    end(after);
    await rendered();
    expect(focused()).toBe(expected);
  });
});

describe("returnFocus", () => {
  /** body > main > card > [radio (tabindex -1), stack > [opener, link], next]; nav > [home]. */
  function layout() {
    const el = (name: string, parent: FakeElement, text = "") => {
      const e = parent.appendChild(page.createElement(name)) as FakeElement;
      if (text) e.appendChild(page.createTextNode(text));
      return e;
    };
    const nav = el("nav", page.body);
    const home = el("button", nav, "Home");
    const main = el("main", page.body);
    const card = el("section", main);
    el("button", card, "Lite").setAttribute("tabindex", -1);
    const stack = el("div", card);
    const opener = el("button", stack, "Optimize now");
    const note = el("span", stack, "Nothing to apply");
    const next = el("button", card, "Measure again");
    return { nav, home, main, card, stack, opener, note, next };
  }
  type Layout = ReturnType<typeof layout>;

  it.each<[string, (l: Layout) => void, string]>([
    ["the opener while it can take focus", () => {}, "Optimize now"],
    ["the next tab stop around it once it is disabled", (l) => (l.opener.disabled = true), "Measure again"],
    ["the next tab stop around it once it is gone", (l) => l.opener.remove(), "Measure again"],
    ["a tab stop further out once its card is gone", (l) => l.card.remove(), "Home"],
    ["past a tab stop that cannot take focus", (l) => (l.opener.remove(), (l.next.inert = true)), "Home"],
  ])("focuses %s", (_what, change, expected) => {
    const l = layout();
    l.opener.focus();
    const opener = rememberFocus(page as unknown as Document);
    page.focused = null; // it was in the dialog, gone now
    change(l);
    returnFocus(opener, () => page.activeElement as unknown as Element);
    expect(focused()).toBe(expected);
  });

  it("focuses the page's first tab stop when nothing had focus as the dialog opened", () => {
    layout();
    const opener = rememberFocus(page as unknown as Document);
    returnFocus(opener, () => page.activeElement as unknown as Element);
    expect(focused()).toBe("Home");
  });
});
