import { describe, expect, it } from "vitest";
import { LANGUAGES, detectLanguage, fill, fillParts, loadLanguage, tableFor, tweakName, tweakDesc } from "./index";
import { tweakStatus } from "../testRecords";

describe("detectLanguage", () => {
  it.each([
    [null, ["ur-PK", "en-US"], "ur-PK", "ur"],
    [null, ["pt-PT"], "pt-PT", "pt"],
    [null, ["de-DE", "fr"], "de-DE", "en"],
    [null, ["de-DE", "AR-eg"], "de-DE", "ar"],
    [null, [], "tr-TR", "tr"],
    [null, undefined, "hi", "hi"],
    [null, undefined, undefined, "en"],
    ["es", ["ur-PK"], "ur-PK", "es"],
    ["de", ["ur-PK"], "ur-PK", "ur"],
    ["UR", ["fr-FR"], "fr-FR", "en"],
  ] as const)("stored %s, browser %j / %s → %s", (stored, list, single, expected) => {
    expect(detectLanguage(stored, list, single)).toBe(expected);
  });
});

describe("fill", () => {
  it.each([
    ["{count} tweaks will be applied", { count: 3 }, "3 tweaks will be applied"],
    ["{total} میں سے {active} فعال", { active: 2, total: 26 }, "26 میں سے 2 فعال"],
    [
      "{game} started: boosted, closed {closed} apps.",
      { game: "valorant.exe", closed: 0 },
      "valorant.exe started: boosted, closed 0 apps.",
    ],
    ["Left {unknown} alone", { count: 1 }, "Left {unknown} alone"],
  ])("%s with %j", (template, values, expected) => {
    expect(fill(template, values)).toBe(expected);
  });

  it("places components where the language puts the placeholders", () => {
    expect(fillParts("{total} میں سے {active} فعال", { active: "A", total: "T" })).toEqual([
      "T",
      " میں سے ",
      "A",
      " فعال",
    ]);
    expect(fillParts("Boosting {game} right now", { game: 7 })).toEqual(["Boosting ", 7, " right now"]);
  });
});

describe("tweak texts", () => {
  const row = tweakStatus({
    id: "game_mode",
    name_en: "EN name",
    name_ur: "UR name",
    desc_en: "EN desc",
    desc_ur: "UR desc",
  });
  it.each([
    ["en", "EN name", "EN desc"],
    ["ur", "UR name", "UR desc"],
  ] as const)("%s shows the row's own text", (lang, name, desc) => {
    expect([tweakName(row, lang), tweakDesc(row, lang)]).toEqual([name, desc]);
  });
  it("falls back to English for an id the page has no translation of", async () => {
    await loadLanguage("es");
    expect(tweakName({ ...row, id: "not_in_catalogue" }, "es")).toBe("EN name");
  });

  it("shows the page's own translation once the language is loaded", async () => {
    await loadLanguage("tr");
    expect(tweakName(row, "tr")).not.toBe("EN name");
  });
});

describe("loadLanguage", () => {
  it.each(LANGUAGES.map((l) => [l.code]))("loads the %s table", async (code) => {
    await loadLanguage(code);
    expect(tableFor(code).nav.home).not.toBe(code === "en" ? "" : "Home");
  });
});
