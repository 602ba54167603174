// Display helpers shared by the screens.

/** A command error as the user sees it: strings unchanged, errors by their message, the rest as JSON. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Seconds since 1970 in the language's locale: medium date, short time. */
export function formatDate(seconds: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(new Date(seconds * 1000));
}

const UNITS = ["B", "KB", "MB", "GB"] as const;

/** Bytes as "{n} B" below 1 KB, else KB, MB or GB with one decimal. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${UNITS[unit]}`;
}

export function clampPct(value: number): number {
  return Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));
}

/** A program's memory: whole MB below 1024 MB, else GB with one decimal. */
export function formatMb(mb: number): string {
  return mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${Math.round(mb)} MB`;
}

/**
 * A tweak's failure as a sentence for the page: the native text starts with the tweak's id
 * ("multimedia_games: Access is denied. (os error 5)"), which the page replaces by its name.
 */
export function failureText(id: string, message: string): string {
  return message.startsWith(`${id}: `) ? message.slice(id.length + 2) : message;
}

/**
 * A number with `digits` decimals in the language's format (its decimal and grouping signs),
 * in the Western digits every figure of the page uses.
 */
export function formatNumber(value: number, locale: string, digits: number): string {
  return new Intl.NumberFormat(locale, {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
    numberingSystem: "latn",
  }).format(value);
}

/** The file name of a Windows path, as a short label. */
export function programName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) + 1);
}
