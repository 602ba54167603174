import { describe, expect, it } from "vitest";
import type { TweakStatus } from "../commands";
import { adminOnlyCount, changedTweaks, lockedWithoutAdmin, presetsApplying, visibleTweaks } from "./optimizeLogic";
import { tweakStatus } from "../testRecords";

const row = (id: string, category: TweakStatus["category"], name_en: string, desc_en: string): TweakStatus =>
  tweakStatus({ id, category, name_en, desc_en, name_ur: `${id} اردو`, desc_ur: "تفصیل" });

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

describe("changedTweaks", () => {
  it("counts applied tweaks changed back, not unreadable or holding ones", () => {
    const base = row("a", "Fps", "A", "a");
    const rows: TweakStatus[] = [
      { ...base, id: "held", applied: true, drift: "None" },
      { ...base, id: "changed", applied: true, drift: "Changed" },
      { ...base, id: "unreadable", applied: true, drift: "Unreadable" },
      { ...base, id: "off" },
    ];
    expect(changedTweaks(rows).map((tw) => tw.id)).toEqual(["changed"]);
  });
});

describe("presetsApplying", () => {
  const at = (preset: TweakStatus["preset"], recommended_for: TweakStatus["recommended_for"]) =>
    ({ ...row("t", "Fps", "t", ""), preset, recommended_for }) as TweakStatus;
  it.each([
    ["a Lite tweak on a class it is for", at("Lite", ["Mid", "High"]), "High", ["Lite", "Balanced", "Max"]],
    ["a Balanced one", at("Balanced", ["Low", "Mid", "High"]), "Low", ["Balanced", "Max"]],
    ["a Max one", at("Max", ["Mid", "High"]), "Mid", ["Max"]],
    ["one not for this class", at("Lite", ["Low", "Mid"]), "High", []],
    ["a fix", at(null, ["Low", "Mid", "High"]), "Mid", []],
  ] as const)("%s", (_, tweak, pcClass, presets) => {
    expect(presetsApplying(tweak, pcClass)).toEqual(presets);
  });
});

describe("lockedWithoutAdmin", () => {
  const hkcu = { ...row("game_mode", "Fps", "Game Mode", "x"), needs_admin: false };
  const hklm = { ...row("multimedia_games", "Fps", "Prioritise games", "x"), needs_admin: true };
  it.each([
    [hkcu, true, false],
    [hkcu, false, false],
    [hklm, true, false],
    [hklm, false, true],
    // Reverting writes the same places back: an applied one stays locked too.
    [{ ...hklm, applied: true }, false, true],
  ] as const)("%s, admin %s: locked %s", (tweak, admin, locked) => {
    expect(lockedWithoutAdmin(tweak, admin)).toBe(locked);
  });

  it("counts the ids of a preset that need administrator rights, unknown ids not", () => {
    expect(adminOnlyCount(["game_mode", "multimedia_games", "gone"], [hkcu, hklm], false)).toBe(1);
    expect(adminOnlyCount(["game_mode", "multimedia_games"], [hkcu, hklm], true)).toBe(0);
  });
});
