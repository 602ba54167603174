import { describe, expect, it } from "vitest";
import { CLEANUP_CATEGORIES, type CleanupCategory, type CleanupReport } from "../commands";
import {
  DEFAULT_SELECTION,
  cleanButton,
  cleanTotals,
  cleanable,
  selectedBytes,
  toggleCategory,
  type CleanBusy,
  type Reports,
  type ScanFailures,
} from "./cleanupLogic";

const report = (category: CleanupCategory, bytes: number, files = 1, skipped = 0): CleanupReport => ({
  category,
  bytes,
  files,
  skipped,
  blocked_by: [],
  refused: [],
});

/** Every category reported, each with its ordinal + 1 in MB. */
const full: Reports = Object.fromEntries(CLEANUP_CATEGORIES.map((c, i) => [c, report(c, (i + 1) * 1048576)]));

describe("selection", () => {
  it("starts with everything but the shader caches", () => {
    expect(DEFAULT_SELECTION).toEqual(["UserTemp", "WindowsTemp", "CrashDumps", "ErrorReports"]);
  });

  it.each([
    ["ticking appends", ["UserTemp"], "ShaderCache", ["UserTemp", "ShaderCache"]],
    ["unticking removes", ["UserTemp", "ShaderCache"], "UserTemp", ["ShaderCache"]],
    ["unticking the last leaves nothing", ["CrashDumps"], "CrashDumps", []],
  ] as [string, CleanupCategory[], CleanupCategory, CleanupCategory[]][])("%s", (_what, before, category, after) => {
    expect(toggleCategory(before, category)).toEqual(after);
  });
});

describe("selectedBytes", () => {
  it.each([
    ["the default excludes shader and browser caches", DEFAULT_SELECTION, (1 + 2 + 4 + 5) * 1048576],
    ["nothing ticked", [], 0],
    ["shader caches alone", ["ShaderCache"], 3 * 1048576],
  ] as [string, CleanupCategory[], number][])("%s", (_what, selected, bytes) => {
    expect(selectedBytes(full, selected)).toBe(bytes);
  });

  it("counts only the reports that arrived", () => {
    expect(selectedBytes({ UserTemp: report("UserTemp", 10) }, ["UserTemp", "WindowsTemp"])).toBe(10);
  });
});

describe("cleanButton", () => {
  const partial: Reports = { ...full };
  delete partial.BrowserCache;
  const zero: Reports = Object.fromEntries(CLEANUP_CATEGORIES.map((c) => [c, report(c, 0, 0)]));
  it.each([
    ["ready once every category answered", full, DEFAULT_SELECTION, null, "clean", false],
    ["still scanning while one is missing", partial, DEFAULT_SELECTION, "scan", "scanning", true],
    ["waits for the last report even when not busy", partial, DEFAULT_SELECTION, null, "scanning", true],
    ["cleaning", full, DEFAULT_SELECTION, "clean", "cleaning", true],
    ["nothing ticked", full, [], null, "clean", true],
    ["nothing to free", zero, DEFAULT_SELECTION, null, "clean", true],
  ] as [string, Reports, CleanupCategory[], CleanBusy, string, boolean][])(
    "%s",
    (_what, reports, selected, busy, text, disabled) => {
      expect(cleanButton(reports, selected, busy)).toEqual({ text, disabled });
    },
  );
});

describe("a failed scan", () => {
  const partial: Reports = { ...full };
  delete partial.BrowserCache;
  const failed: ScanFailures = { BrowserCache: "Access is denied. (os error 5)" };
  it.each([
    ["no longer keeps the button waiting", partial, failed, null, "clean", false],
    [
      "still waits for a category that has not answered",
      { ...partial, UserTemp: undefined },
      failed,
      null,
      "scanning",
      true,
    ],
    ["leaves nothing to free when it was the only one ticked", partial, failed, null, "clean", true, ["BrowserCache"]],
  ] as [string, Reports, ScanFailures, CleanBusy, string, boolean, CleanupCategory[]?][])(
    "%s",
    (_what, reports, failures, busy, text, disabled, selected = [...DEFAULT_SELECTION]) => {
      expect(cleanButton(reports, selected, busy, failures)).toEqual({ text, disabled });
    },
  );

  it("is left out of the clean, so it frees no more than the button shows", () => {
    expect(cleanable(partial, ["BrowserCache", "UserTemp", "CrashDumps"])).toEqual(["UserTemp", "CrashDumps"]);
  });
});

describe("cleanTotals", () => {
  it.each([
    [
      "adds every report",
      [report("UserTemp", 100, 3, 1), report("BrowserCache", 50, 2, 4)],
      { bytes: 150, files: 5, skipped: 5 },
    ],
    ["nothing cleaned", [], { bytes: 0, files: 0, skipped: 0 }],
  ])("%s", (_what, reports, totals) => {
    expect(cleanTotals(reports)).toEqual(totals);
  });
});
