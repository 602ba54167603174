// Latin runs inside right-to-left text. A run of Latin letters alone reads the same either way,
// but one with digits or punctuation ("32-bit", "VLS1-…", ".exe", "valorant.exe") is laid out
// by its right-to-left surroundings ("bit-32") unless it sits in a directional isolate:
// U+2066 (left-to-right isolate) … U+2069 (pop directional isolate).

export const LRI = "\u2066";
export const PDI = "\u2069";

const ISOLATED = /\u2066[^\u2069]*\u2069/g;
const PLACEHOLDER = /\{[A-Za-z]+\}/g;
// Brackets and sentence punctuation around a run belong to the sentence, not to the run.
const AROUND = /^[([«"]+|[)\]»".,:;!?،۔؛؟…]+$/g;

/** The Latin runs of a text that hold digits or punctuation and are not in an isolate. */
export function unisolatedLatin(text: string): string[] {
  return text
    .replace(ISOLATED, " ")
    .replace(PLACEHOLDER, " ")
    .split(/\s+/)
    .filter((token) => /[A-Za-z]/.test(token))
    .map((token) => token.replace(AROUND, ""))
    .filter((run) => /[\p{N}\p{P}\p{S}\p{Cf}]/u.test(run));
}
