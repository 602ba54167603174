// Share codes: "VLS1-" and the Base64 text of the applied ids joined by ",",
// without "=" padding.

const PREFIX = "VLS1-";
const SHAPE = /^VLS1-[A-Za-z0-9+/]+$/;

export function encodeShareCode(ids: readonly string[]): string {
  return PREFIX + btoa(ids.join(",")).replace(/=+$/, "");
}

/** The ids a code names, or null when it is not a valid code for this catalogue. */
export function decodeShareCode(text: string, knownIds: ReadonlySet<string>): string[] | null {
  const code = text.trim();
  if (!SHAPE.test(code)) return null;
  let decoded: string;
  try {
    decoded = atob(code.slice(PREFIX.length));
  } catch {
    return null;
  }
  const ids = decoded.split(",").filter((piece) => piece !== "");
  return ids.every((id) => knownIds.has(id)) ? ids : null;
}
