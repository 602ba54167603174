import { describe, expect, it } from "vitest";
import type { TweakStatus } from "../commands";
import { gaugeColor } from "../components/Gauge";
import { sparkPoints } from "../components/Sparkline";
import { visibleTweaks } from "./Optimize";

const row = (id: string, category: TweakStatus["category"], name_en: string, desc_en: string): TweakStatus => ({
  id, category, name_en, desc_en, name_ur: `${id} اردو`, desc_ur: "تفصیل", risk: "Low", needs_restart: false,
  recommended_for: ["Mid"], preset: "Lite", applied: false, applied_at: null,
});

const tweaks = [
  row("game_mode", "Fps", "Windows Game Mode on", "Tells Windows to give the running game priority."),
  row("power_high", "Power", "High Performance power plan", "Keeps the CPU at full speed."),
  row("menu_delay_short", "Visuals", "Snappier menus", "Menus open after 100 ms instead of 400 ms."),
];

describe("visibleTweaks", () => {
  it.each([
    ["all", "", "en", ["game_mode", "power_high", "menu_delay_short"]],
    ["Power", "", "en", ["power_high"]],
    ["all", "  MENUS ", "en", ["menu_delay_short"]],
    ["all", "cpu", "en", ["power_high"]],
    ["Fps", "cpu", "en", []],
    // The English name matches whatever language is shown; the description only in its own language.
    ["all", "snappier", "ur", ["menu_delay_short"]],
    ["all", "full speed", "ur", []],
    ["all", "تفصیل", "ur", ["game_mode", "power_high", "menu_delay_short"]],
  ] as const)("category %s, search %j in %s", (category, search, lang, ids) => {
    expect(visibleTweaks(tweaks, category, search, lang).map((t) => t.id)).toEqual(ids);
  });
});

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
    [[0, 100], [[0, 35], [200, 1]]],
    [[0, 50, 250], [[0, 35], [100, 18], [200, 1]]],
  ])("%j → %j", (values, points) => {
    expect(sparkPoints(values)).toEqual(points);
  });
});
