import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  api,
  CLEANUP_CATEGORIES,
  PC_CLASSES,
  PRESETS,
  RESTORE_STATUSES,
  RISKS,
  RUNS,
  STARTUP_SOURCES,
  TWEAK_CATEGORIES,
  TWEAK_IDS,
} from "./commands";

// The native side's own view of the contract, as velocis-dev prints it. VELOCIS_DEV names the
// binary; when it is named it must be there (the test tier names it), else the test waits for a build.
const devHost = process.env.VELOCIS_DEV ?? fileURLToPath(new URL("../../build/linux/bin/velocis-dev", import.meta.url));
const built = process.env.VELOCIS_DEV !== undefined || existsSync(devHost);

interface Contract {
  commands: { name: string; runs: string }[];
  enums: Record<string, string[]>;
  tweak_ids: string[];
}

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);

describe.skipIf(!built)("the page's commands against velocis-dev --contract", () => {
  const native = (): Contract => JSON.parse(execFileSync(devHost, ["--contract"], { encoding: "utf8" }));
  const declared = Object.values(api).map((c) => ({ name: c.command, runs: c.runs }));

  it("declares each native command once, on the thread the native table runs it", () => {
    const { commands } = native();
    expect(new Set(commands.map((c) => c.name)).size).toBe(commands.length);
    expect(new Set(declared.map((c) => c.name)).size).toBe(declared.length);
    expect(commands.every((c) => (RUNS as readonly string[]).includes(c.runs))).toBe(true);
    expect([...declared].sort(byName)).toEqual([...commands].sort(byName));
  });

  it("names each enumeration's variants as the native side does, in its order", () => {
    expect(native().enums).toEqual({
      PcClass: PC_CLASSES,
      Preset: PRESETS,
      TweakCategory: TWEAK_CATEGORIES,
      Risk: RISKS,
      CleanupCategory: CLEANUP_CATEGORIES,
      StartupSource: STARTUP_SOURCES,
      RestoreStatus: RESTORE_STATUSES,
    });
  });

  it("lists the catalogue's ids in catalogue order", () => {
    expect(native().tweak_ids).toEqual(TWEAK_IDS);
  });
});
