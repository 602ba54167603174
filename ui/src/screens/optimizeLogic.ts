// What the Optimize screen shows, kept out of the component so it can be tested.
import type { TweakCategory, TweakStatus } from "../commands";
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
