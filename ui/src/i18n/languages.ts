import type { TweakId } from "../commands";

export type LangCode = "en" | "ur" | "hi" | "ar" | "es" | "pt" | "tr";

export interface Language {
  code: LangCode;
  /** The language's own name, shown in the chooser. */
  name: string;
  rtl: boolean;
  /** The page's `lang` attribute: a BCP 47 tag, with the region only where the texts are a region's. */
  tag: string;
  /** Locale used to format dates. */
  locale: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: "en", name: "English", rtl: false, tag: "en", locale: "en" },
  { code: "ur", name: "اردو", rtl: true, tag: "ur", locale: "ur-PK" },
  { code: "hi", name: "हिन्दी", rtl: false, tag: "hi", locale: "hi-IN" },
  { code: "ar", name: "العربية", rtl: true, tag: "ar", locale: "ar" },
  { code: "es", name: "Español", rtl: false, tag: "es", locale: "es" },
  { code: "pt", name: "Português (BR)", rtl: false, tag: "pt-BR", locale: "pt-BR" },
  { code: "tr", name: "Türkçe", rtl: false, tag: "tr", locale: "tr" },
];

/** Languages whose tweak texts come from the page's own table (the catalogue carries English and Urdu). */
export type TweakLang = "hi" | "ar" | "es" | "pt" | "tr";
export const TWEAK_LANGS: readonly TweakLang[] = ["hi", "ar", "es", "pt", "tr"];

/** Tweak id → [name, description]. */
export type TweakTexts = Record<TweakId, readonly [string, string]>;

export const STORAGE_KEY = "velocis-lang";

export function isLangCode(code: unknown): code is LangCode {
  return typeof code === "string" && LANGUAGES.some((l) => l.code === code);
}

export function language(code: LangCode): Language {
  return LANGUAGES.find((l) => l.code === code) ?? LANGUAGES[0]!;
}

/**
 * The start language: a stored supported code, else the first of the
 * browser's languages whose primary subtag is supported, else English.
 */
export function detectLanguage(
  stored: string | null,
  preferred: readonly string[] | undefined,
  single: string | undefined,
): LangCode {
  if (isLangCode(stored)) return stored;
  const candidates = preferred && preferred.length > 0 ? preferred : single ? [single] : [];
  for (const tag of candidates) {
    const primary = tag.split("-")[0]!.toLowerCase();
    if (isLangCode(primary)) return primary;
  }
  return "en";
}
