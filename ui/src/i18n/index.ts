// Lookup of the current language's texts, templates and tweak texts.
import type { ComponentChild } from "preact";
import type { TweakStatus } from "../commands";
import { en, type Table } from "./en";
import { ur } from "./ur";
import { hi } from "./hi";
import { ar } from "./ar";
import { es } from "./es";
import { pt } from "./pt";
import { tr } from "./tr";
import { tweakTexts } from "./tweaks";
import type { LangCode } from "./languages";

export type { Table } from "./en";
export * from "./languages";

export const TABLES: Readonly<Record<LangCode, Table>> = { en, ur, hi, ar, es, pt, tr };

export function tableFor(code: LangCode): Table {
  return TABLES[code];
}

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

/** The names of a template's placeholders, each once, sorted. */
export function placeholders(template: string): string[] {
  return [...new Set([...template.matchAll(PLACEHOLDER)].map((m) => m[1]!))].sort();
}

/** Fills a template's placeholders with text; an unknown one stays as written. */
export function fill(template: string, values: Record<string, string | number>): string {
  return template.replace(PLACEHOLDER, (whole, name: string) =>
    name in values ? String(values[name]) : whole,
  );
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
  const own = lang === "en" ? undefined : (tweakTexts[lang] as Record<string, readonly [string, string]>)[row.id];
  return own?.[which] ?? (which === 0 ? row.name_en : row.desc_en);
}

/** A tweak's name: Urdu from the row, the page's own translation, else English. */
export function tweakName(row: TweakStatus, lang: LangCode): string {
  return tweakText(row, lang, 0);
}

export function tweakDesc(row: TweakStatus, lang: LangCode): string {
  return tweakText(row, lang, 1);
}
