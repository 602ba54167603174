import { describe, expect, it } from "vitest";
import { TWEAK_IDS } from "../commands";
import { LRI, PDI, unisolatedLatin } from "./bidi";
import { en as shellTexts } from "./en";
import { enScreens } from "./enScreens";
import { ar } from "./ar";
import { es } from "./es";
import { hi } from "./hi";
import { LANGUAGES, TWEAK_LANGS, placeholders } from "./index";
import { pt } from "./pt";
import { tr } from "./tr";
import { ur } from "./ur";
import { tweakTexts } from "./tweaks";

/** Every text of a table with its path, in key order. */
function texts(node: unknown, path = ""): [string, string][] {
  if (typeof node === "string") return [[path, node]];
  return Object.entries(node as object).flatMap(([k, v]) => texts(v, path ? `${path}.${k}` : k));
}

/** Every key path of a table in order, groups and lists included. */
function shape(node: unknown, path = ""): string[] {
  if (typeof node === "string") return [];
  return Object.entries(node as object).flatMap(([k, v]) => {
    const p = path ? `${path}.${k}` : k;
    return [p, ...shape(v, p)];
  });
}

// English as the page has it once every screen's texts have come: the shell's, then the screens'.
const en = { ...shellTexts, ...enScreens };
const TABLES = { en, ur, hi, ar, es, pt, tr };
const others = LANGUAGES.filter((l) => l.code !== "en").map((l) => [l.code, TABLES[l.code]] as const);

describe("text tables", () => {
  it.each(others)("%s has the same keys in the same order as English", (_code, table) => {
    expect(shape(table)).toEqual(shape(en));
  });

  it.each(others)("%s uses the same placeholders in every template", (_code, table) => {
    const theirs = new Map(texts(table));
    for (const [path, text] of texts(en)) {
      expect({ path, placeholders: placeholders(theirs.get(path) ?? "") }).toEqual({
        path,
        placeholders: placeholders(text),
      });
    }
  });

  it.each(others)("%s has no empty text", (_code, table) => {
    expect(texts(table).filter(([, text]) => text.trim() === "")).toEqual([]);
  });
});

describe("right-to-left tables", () => {
  const rtl = others.filter(([code]) => LANGUAGES.find((l) => l.code === code)!.rtl);
  it("are Urdu and Arabic", () => {
    expect(rtl.map(([code]) => code)).toEqual(["ur", "ar"]);
  });

  it.each(rtl)("%s isolates every Latin run that holds digits or punctuation", (_code, table) => {
    expect(texts(table).filter(([, text]) => unisolatedLatin(text).length > 0)).toEqual([]);
  });

  it("Arabic tweak texts isolate them too", () => {
    expect(texts(tweakTexts.ar).filter(([, text]) => unisolatedLatin(text).length > 0)).toEqual([]);
  });
});

describe("unisolatedLatin", () => {
  it.each([
    ["a number before a Latin word", "تمام صارفین (32-bit)", ["32-bit"]],
    ["a code prefix", "VLS1-… کوڈ یہاں پیسٹ کریں", ["VLS1-"]],
    ["a dot before the letters", "اپنی گیم کی .exe شامل کریں", [".exe"]],
    ["a file name", "مثلاً valorant.exe", ["valorant.exe"]],
    ["an isolated run", `مثلاً ${LRI}valorant.exe${PDI}`, []],
    ["bare words, even in brackets or before punctuation", "Steam، Epic (UAC) Velocis؟ وRoblox…", []],
    ["placeholders and numbers without letters", "{count} ٹویکس، 1% کم", []],
  ])("%s", (_what, text, runs) => {
    expect(unisolatedLatin(text)).toEqual(runs);
  });
});

describe("tweak translations", () => {
  it.each(TWEAK_LANGS.map((code) => [code]))("%s names and describes exactly the catalogue tweaks", (code) => {
    const table = tweakTexts[code];
    expect(Object.keys(table)).toEqual([...TWEAK_IDS]);
    for (const id of TWEAK_IDS) {
      const [name, desc] = table[id];
      expect({ id, name: name.trim() !== "", desc: desc.trim() !== "" }).toEqual({ id, name: true, desc: true });
    }
  });
});

describe("placeholders", () => {
  it.each([
    ["{count} tweaks will be applied", ["count"]],
    ["{total} میں سے {active} فعال", ["active", "total"]],
    ["{game} closed: reopened {reopened} apps.", ["game", "reopened"]],
    ["No placeholder", []],
  ])("%s names %j", (template, names) => {
    expect(placeholders(template)).toEqual(names);
  });
});
