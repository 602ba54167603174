import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { WINDOW_OPS } from "./bridge";
import {
  api,
  CLEANUP_CATEGORIES,
  EVENT_PAYLOADS,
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

type NativeShape = string | { keys: string[]; optional: string[] };
interface Contract {
  commands: {
    name: string;
    runs: string;
    args: { key: string; type: string; required: boolean }[];
    answer: NativeShape;
  }[];
  events: { name: string; payload: NativeShape }[];
  window_ops: string[];
  enums: Record<string, string[]>;
  tweak_ids: string[];
}

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);

// A declared shape as the contract prints it: a record's keys sorted, or the scalar's name.
function nativeShape(shape: string | Record<string, "key" | "optional">): NativeShape {
  if (typeof shape === "string") return shape;
  const marked = (mark: string) =>
    Object.keys(shape)
      .filter((key) => shape[key] === mark)
      .sort();
  return { keys: marked("key"), optional: marked("optional") };
}

describe.skipIf(!built)("the page's commands against velocis-dev --contract", () => {
  const native = (): Contract => JSON.parse(execFileSync(devHost, ["--contract"], { encoding: "utf8" }));
  const declared = Object.values(api).map((c) => ({ name: c.command, runs: c.runs }));

  it("declares each native command once, on the thread the native table runs it", () => {
    const { commands } = native();
    expect(new Set(commands.map((c) => c.name)).size).toBe(commands.length);
    expect(new Set(declared.map((c) => c.name)).size).toBe(declared.length);
    expect(commands.every((c) => (RUNS as readonly string[]).includes(c.runs))).toBe(true);
    expect([...declared].sort(byName)).toEqual(commands.map(({ name, runs }) => ({ name, runs })).sort(byName));
  });

  it("sends each command the argument keys of its native table, each of its type and presence", () => {
    const args = (table: Record<string, string | { optional: string }>) =>
      Object.entries(table).map(([key, type]) =>
        typeof type === "string" ? { key, type, required: true } : { key, type: type.optional, required: false },
      );
    const page = Object.values(api).map((c) => ({ name: c.command, args: args(c.args) }));
    // In the native table's order: the order its handler reads them, which names the first missing.
    expect(page.sort(byName)).toEqual(
      native()
        .commands.map(({ name, args }) => ({ name, args }))
        .sort(byName),
    );
  });

  it("expects of each command the answer the native side writes: its record's keys, or its scalar", () => {
    const page = Object.values(api).map((c) => ({ name: c.command, answer: nativeShape(c.answer) }));
    expect(page.sort(byName)).toEqual(
      native()
        .commands.map(({ name, answer }) => ({ name, answer }))
        .sort(byName),
    );
  });

  it("listens to the events the native side pushes, with their payloads' keys", () => {
    const page = Object.entries(EVENT_PAYLOADS).map(([name, payload]) => ({ name, payload: nativeShape(payload) }));
    expect(page.sort(byName)).toEqual([...native().events].sort(byName));
  });

  it("asks the window for the operations both shells answer", () => {
    expect(Object.values(WINDOW_OPS).sort()).toEqual([...native().window_ops].sort());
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
