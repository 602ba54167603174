import { describe, expect, it } from "vitest";
import { readWindowState } from "../bridge";
import { followWindowState, type WindowStateSource } from "./windowState";

/** A window whose answer to "state" the test releases, and whose events it sends. */
function fakeWindow(answer: Promise<{ maximized: boolean }>) {
  const handlers = new Set<(payload: unknown) => void>();
  const source: WindowStateSource = {
    state: () => answer,
    listen: (handler) => {
      handlers.add(handler);
      return () => void handlers.delete(handler);
    },
  };
  return { source, send: (payload: unknown) => handlers.forEach((h) => h(payload)), listeners: () => handlers.size };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("followWindowState", () => {
  it("starts from the window's answer and follows every event after it", async () => {
    const window = fakeWindow(Promise.resolve({ maximized: true }));
    const seen: boolean[] = [];
    followWindowState(window.source, (m) => seen.push(m));
    await settle();
    window.send({ maximized: false }); // Win+↓
    window.send({ maximized: true }); // a snap to the top
    expect(seen).toEqual([true, false, true]);
  });

  it("keeps an event that came before a late answer", async () => {
    let answer!: (state: { maximized: boolean }) => void;
    const window = fakeWindow(new Promise((resolve) => (answer = resolve)));
    const seen: boolean[] = [];
    followWindowState(window.source, (m) => seen.push(m));
    window.send({ maximized: true });
    answer({ maximized: false });
    await settle();
    expect(seen).toEqual([true]);
  });

  it("follows the events when the window does not answer, and stops when told", async () => {
    const window = fakeWindow(Promise.reject("no window"));
    const seen: boolean[] = [];
    const stop = followWindowState(window.source, (m) => seen.push(m));
    await settle();
    window.send({ maximized: true });
    stop();
    window.send({ maximized: false });
    expect(seen).toEqual([true]);
    expect(window.listeners()).toBe(0);
  });
});

describe("readWindowState", () => {
  it.each([
    [{ maximized: true }, true],
    [{ maximized: false }, false],
    [{ maximized: "yes" }, false],
    [null, false],
    ["maximized", false],
  ])("%j reads as maximised %s", (raw, maximized) => {
    expect(readWindowState(raw)).toEqual({ maximized });
  });
});
