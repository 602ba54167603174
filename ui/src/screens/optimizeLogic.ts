// What the Optimize screen shows, kept out of the component so it can be tested.
import { PRESETS, type PcClass, type Preset, type TweakCategory, type TweakStatus } from "../commands";
import { tweakDesc, tweakName, type LangCode } from "../i18n";

/** Tweaks of a category (or all) whose English name, own-language name and description contain the search. */
export function visibleTweaks(
  tweaks: readonly TweakStatus[],
  category: TweakCategory | "all",
  search: string,
  lang: LangCode,
): TweakStatus[] {
  const q = search.trim().toLowerCase();
  return tweaks.filter(
    (tw) =>
      (category === "all" || tw.category === category) &&
      [tw.name_en, tweakName(tw, lang), tweakDesc(tw, lang)].join(" ").toLowerCase().includes(q),
  );
}

/** Applied tweaks that Windows or another program changed back since Velocis applied them. */
export function changedTweaks(tweaks: readonly TweakStatus[]): TweakStatus[] {
  return tweaks.filter((tw) => tw.applied && tw.drift === "Changed");
}

/**
 * The presets that apply a tweak on a PC of this class, in order: a preset takes a tweak of its
 * own level or below, and only where the tweak is recommended for the class (as the native
 * preset lists are made). Empty for a fix-only tweak or one not recommended for the class.
 */
export function presetsApplying(tweak: TweakStatus, pcClass: PcClass): Preset[] {
  if (tweak.preset === null || !tweak.recommended_for.includes(pcClass)) return [];
  return PRESETS.slice(PRESETS.indexOf(tweak.preset));
}

/** Without administrator rights a tweak that needs them can be neither applied nor reverted. */
export function lockedWithoutAdmin(tweak: TweakStatus, admin: boolean): boolean {
  return !admin && tweak.needs_admin;
}

/** How many of the ids name a tweak that this Velocis cannot apply without administrator rights. */
export function adminOnlyCount(ids: readonly string[], tweaks: readonly TweakStatus[], admin: boolean): number {
  const locked = new Set(tweaks.filter((tw) => lockedWithoutAdmin(tw, admin)).map((tw) => tw.id));
  return ids.filter((id) => locked.has(id)).length;
}
