import { describe, expect, it } from "vitest";
import { applyWithRestoreDialog, restartDue, type ApplyDeps, type RestoreChoice } from "./applyFlow";
import type { ApplyResult, RestoreStatus } from "./commands";
import { tweakStatus } from "./testRecords";

const done: ApplyResult = { restore: { status: "Created" }, applied: ["game_mode"], failed: [] };
const skipped: ApplyResult = { restore: null, applied: ["game_mode"], failed: [] };
const off: ApplyResult = { restore: { status: "ProtectionOff" }, applied: [], failed: [] };
const refused: ApplyResult = { restore: { status: "Failed", detail: "The service is busy." }, applied: [], failed: [] };

/** A scripted native side: answers in order, and records every call. */
function harness(answers: (ApplyResult | string)[], choices: RestoreChoice[], enableFails = false) {
  const calls: string[] = [];
  let skip = false;
  const deps: ApplyDeps = {
    async applyTweaks(ids, skipRestore) {
      calls.push(`apply ${ids.join(",")} skip=${skipRestore}`);
      const answer = answers.shift();
      if (answer === undefined) throw "unexpected apply";
      if (typeof answer === "string") throw answer;
      return answer;
    },
    async enableProtection() {
      calls.push("enable");
      if (enableFails) throw "Access is denied. (os error 5)";
      return null;
    },
    async askRestore(status: RestoreStatus) {
      calls.push(`ask ${status.status}`);
      return choices.shift() ?? "cancel";
    },
    getSkipRestore: () => skip,
    setSkipRestore: () => {
      skip = true;
    },
    toast: (m) => calls.push(`toast ${m}`),
    refreshTweaks: async () => {
      calls.push("refresh");
    },
  };
  return { deps, calls, skipped: () => skip };
}

describe("applyWithRestoreDialog", () => {
  it.each([
    ["a created restore point", [done], [], done, ["apply game_mode skip=false", "refresh"]],
    [
      "cancel",
      [off],
      ["cancel"] as RestoreChoice[],
      null,
      ["apply game_mode skip=false", "ask ProtectionOff", "refresh"],
    ],
    [
      "continue without",
      [off, skipped],
      ["continue"] as RestoreChoice[],
      skipped,
      ["apply game_mode skip=false", "ask ProtectionOff", "apply game_mode skip=true", "refresh"],
    ],
    [
      "enable protection",
      [off, done],
      ["enable"] as RestoreChoice[],
      done,
      ["apply game_mode skip=false", "ask ProtectionOff", "enable", "apply game_mode skip=false", "refresh"],
    ],
    [
      "a refusal, then continue",
      [refused, skipped],
      ["continue"] as RestoreChoice[],
      skipped,
      ["apply game_mode skip=false", "ask Failed", "apply game_mode skip=true", "refresh"],
    ],
    [
      "protection still off after enabling",
      [off, off, skipped],
      ["enable", "continue"] as RestoreChoice[],
      skipped,
      [
        "apply game_mode skip=false",
        "ask ProtectionOff",
        "enable",
        "apply game_mode skip=false",
        "ask ProtectionOff",
        "apply game_mode skip=true",
        "refresh",
      ],
    ],
  ])("handles %s", (_what, answers, choices, expected, calls) => {
    const h = harness([...answers], [...choices]);
    return applyWithRestoreDialog(["game_mode"], h.deps).then((result) => {
      expect(result).toEqual(expected);
      expect(h.calls).toEqual(calls);
    });
  });

  it("keeps skipping the restore point after one continue", async () => {
    const h = harness([off, skipped, skipped], ["continue"]);
    await applyWithRestoreDialog(["game_mode"], h.deps);
    await applyWithRestoreDialog(["game_mode"], h.deps);
    expect(h.calls.filter((c) => c.startsWith("apply"))).toEqual([
      "apply game_mode skip=false",
      "apply game_mode skip=true",
      "apply game_mode skip=true",
    ]);
  });

  it.each([
    ["apply fails", ["Access is denied. (os error 5)"], [] as RestoreChoice[], false],
    ["enabling protection fails", [off], ["enable"] as RestoreChoice[], true],
  ])("toasts the error when %s and still refreshes", async (_what, answers, choices, enableFails) => {
    const h = harness([...answers], [...choices], enableFails);
    expect(await applyWithRestoreDialog(["game_mode"], h.deps)).toBeNull();
    expect(h.calls.slice(-2)).toEqual(["toast Access is denied. (os error 5)", "refresh"]);
  });
});

describe("restartDue", () => {
  const row = (id: string, applied: boolean, needs_restart: boolean) => tweakStatus({ id, applied, needs_restart });
  const before = [row("core_parking", false, true), row("game_mode", false, false), row("hags", true, true)];
  const result = (applied: string[]): ApplyResult => ({ restore: null, applied, failed: [] });
  it.each([
    ["a newly applied tweak that needs one", ["core_parking", "game_mode"], true],
    ["only tweaks that need none", ["game_mode"], false],
    ["one that needs it but stood applied before", ["game_mode", "hags"], false],
    ["an id the list did not know", ["new_tweak"], false],
    ["nothing", [], false],
  ])("%s", (_, applied, due) => {
    expect(restartDue(before, result(applied))).toBe(due);
  });
});
