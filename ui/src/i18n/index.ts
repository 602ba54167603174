// Lookup of the current language's texts, templates and tweak texts.
import type { ComponentChild } from "preact";
import type { TweakStatus } from "../commands";
import { en, type Table } from "./en";
import { TWEAK_LANGS, type LangCode, type TweakLang, type TweakTexts } from "./languages";

export type { Table } from "./en";
export * from "./languages";

// English is built in (the model and the fallback) for the shell and Home; the rest of it comes
// with the first other screen (loadScreenTexts). Every other language is its own chunk, fetched
// from the page's assets when it is first chosen. Urdu brings its Nastaliq font's faces (the font
// files themselves come only once Urdu text is drawn).
// Whole once loadScreenTexts has settled; until then only the shell and Home read it.
const english = { ...en } as unknown as Table;
let screenTexts: Promise<void> | null = null;

/** Fetches the English texts of the other screens and the dialogs once; they render after it. */
export function loadScreenTexts(): Promise<void> {
  return (screenTexts ??= import("./enScreens").then(
    (m) => {
      Object.assign(english, m.enScreens);
    },
    (e: unknown) => {
      screenTexts = null; // asked for again next time
      throw e;
    },
  ));
}

const LOADERS: Readonly<Record<LangCode, () => Promise<Table>>> = {
  en: async () => english,
  ur: () => Promise.all([import("./ur"), import("../fonts.css")]).then(([m]) => m.ur),
  hi: () => import("./hi").then((m) => m.hi),
  ar: () => import("./ar").then((m) => m.ar),
  es: () => import("./es").then((m) => m.es),
  pt: () => import("./pt").then((m) => m.pt),
  tr: () => import("./tr").then((m) => m.tr),
};

const tables = new Map<LangCode, Table>([["en", english]]);
let tweakTexts: Record<TweakLang, TweakTexts> | null = null;

/** Fetches a language's table (and, where the page translates tweaks, their texts) once. */
export async function loadLanguage(code: LangCode): Promise<void> {
  if (!tables.has(code)) tables.set(code, await LOADERS[code]());
  if (!tweakTexts && (TWEAK_LANGS as readonly string[]).includes(code)) {
    tweakTexts = (await import("./tweaks")).tweakTexts;
  }
}

/** The language's table once loaded; English until then. */
export function tableFor(code: LangCode): Table {
  return tables.get(code) ?? english;
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

/** The names of a template's placeholders, each once, sorted. */
export function placeholders(template: string): string[] {
  return [...new Set([...template.matchAll(PLACEHOLDER)].map((m) => m[1]!))].sort();
}

/** Fills a template's placeholders with text; an unknown one stays as written. */
export function fill(template: string, values: Record<string, string | number>): string {
  return template.replace(PLACEHOLDER, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

/**
 * Fills a template with components (for example left-to-right spans) and
 * returns the pieces in the order the language places them.
 */
export function fillParts(template: string, values: Record<string, ComponentChild>): ComponentChild[] {
  const parts: ComponentChild[] = [];
  let last = 0;
  for (const m of template.matchAll(PLACEHOLDER)) {
    const name = m[1]!;
    if (!(name in values)) continue;
    if (m.index > last) parts.push(template.slice(last, m.index));
    parts.push(values[name]);
    last = m.index + m[0].length;
  }
  if (last < template.length) parts.push(template.slice(last));
  return parts;
}

function tweakText(row: TweakStatus, lang: LangCode, which: 0 | 1): string {
  if (lang === "ur") return which === 0 ? row.name_ur : row.desc_ur;
  const own =
    lang === "en" ? undefined : (tweakTexts?.[lang] as Record<string, readonly [string, string]> | undefined)?.[row.id];
  return own?.[which] ?? (which === 0 ? row.name_en : row.desc_en);
}

/** A tweak's name: Urdu from the row, the page's own translation, else English. */
export function tweakName(row: TweakStatus, lang: LangCode): string {
  return tweakText(row, lang, 0);
}

export function tweakDesc(row: TweakStatus, lang: LangCode): string {
  return tweakText(row, lang, 1);
}
