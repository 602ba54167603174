import { describe, expect, it } from "vitest";
import { radioStep } from "./radio";

describe("radioStep", () => {
  it.each([
    ["right moves on", "ArrowRight", 0, 3, false, 1],
    ["down moves on", "ArrowDown", 1, 3, false, 2],
    ["right wraps round from the last", "ArrowRight", 2, 3, false, 0],
    ["left goes back", "ArrowLeft", 1, 3, false, 0],
    ["up wraps round from the first", "ArrowUp", 0, 3, false, 2],
    ["right goes back right to left", "ArrowRight", 1, 3, true, 0],
    ["left moves on right to left", "ArrowLeft", 2, 3, true, 0],
    ["down moves on whatever the direction", "ArrowDown", 0, 2, true, 1],
    ["nothing chosen: down picks the first", "ArrowDown", -1, 3, false, 0],
  ])("%s", (_what, key, index, count, rtl, next) => {
    expect(radioStep(key, index, count, rtl)).toBe(next);
  });

  it.each([["Tab"], ["Enter"], [" "], ["Home"]])("%j is left to the browser", (key) => {
    expect(radioStep(key, 0, 3, false)).toBeNull();
  });
});
