import { describe, expect, it } from "vitest";
import { gaugeColor, sparkPoints } from "./meters";

describe("gaugeColor", () => {
  it.each([
    [100, "var(--ok)"],
    [70, "var(--ok)"],
    [69.9, "var(--accent2)"],
    [40, "var(--accent2)"],
    [39, "var(--accent)"],
    [0, "var(--accent)"],
  ])("%d → %s", (value, color) => {
    expect(gaugeColor(value)).toBe(color);
  });
});

describe("sparkPoints", () => {
  it.each([
    [[], []],
    [[50], []],
    [
      [0, 100],
      [
        [0, 35],
        [200, 1],
      ],
    ],
    [
      [0, 50, 250],
      [
        [0, 35],
        [100, 18],
        [200, 1],
      ],
    ],
  ])("%j → %j", (values, points) => {
    expect(sparkPoints(values)).toEqual(points);
  });
});
