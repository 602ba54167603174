import { describe, expect, it } from "vitest";
import type { ProgramDetails, StartupItem, StartupSource } from "../commands";
import {
  detailsByKey,
  displayName,
  itemKey,
  lockedForUser,
  programLine,
  programMissing,
  visibleItems,
  withSwitched,
} from "./startupLogic";

const item = (name: string, command: string, source: StartupSource = "UserRun", enabled = true): StartupItem => ({
  name,
  command,
  source,
  enabled,
});

describe("displayName", () => {
  it.each([
    ["Discord.LNK", "Discord"],
    ["OneDrive.lnk", "OneDrive"],
    ["Steam", "Steam"],
    ["my.lnk.exe", "my.lnk.exe"],
    [".lnk", ""],
  ])("%s shows as %s", (name, shown) => {
    expect(displayName(name)).toBe(shown);
  });
});

describe("visibleItems", () => {
  const items = [
    item("Discord", "C:\\Users\\Player\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe"),
    item("OneDrive.lnk", "C:\\Users\\Player\\Start Menu\\Programs\\Startup\\OneDrive.lnk", "UserFolder"),
    item("SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe", "MachineRun"),
  ];
  it.each([
    ["an empty search shows all", "", ["Discord", "OneDrive.lnk", "SecurityHealth"]],
    ["a path fragment of a command", "appdata\\local", ["Discord"]],
    ["any case, trimmed", "  ONEDRIVE ", ["OneDrive.lnk"]],
    ["across name and command", "securityhealth %windir%", ["SecurityHealth"]],
    ["no match", "steam", []],
  ])("%s", (_what, search, names) => {
    expect(visibleItems(items, search).map((i) => i.name)).toEqual(names);
  });
});

describe("program details", () => {
  const steam: ProgramDetails = { publisher: "Valve Corporation", description: "Steam", exists: true };
  const gone: ProgramDetails = { publisher: null, description: null, exists: false };
  const items = [item("Steam", "a"), item("Steam", "b", "MachineRun"), item("Old", "c")];

  it("belong to the entries of the list they were asked for, by source and name", () => {
    const byKey = detailsByKey(items, [steam, gone, { ...gone, exists: true }]);
    expect(byKey.get(itemKey(items[0]!))).toEqual(steam);
    expect(byKey.get(itemKey(items[1]!))).toEqual(gone);
    expect(programMissing(byKey.get(itemKey(items[1]!)))).toBe(true);
    expect(programMissing(byKey.get(itemKey(items[2]!)))).toBe(false);
  });

  it("that do not fit the list are dropped, and unknown ones mark nothing", () => {
    expect(detailsByKey(items, [steam]).size).toBe(0);
    expect(programMissing(undefined)).toBe(false);
  });

  it.each([
    [steam, "Valve Corporation · Steam"],
    [{ publisher: "Spotify Ltd", description: "spotify ltd", exists: true }, "Spotify Ltd"],
    [{ publisher: null, description: "Windows host process", exists: true }, "Windows host process"],
    [{ publisher: " ", description: null, exists: true }, null],
    [gone, null],
    [undefined, null],
  ] as [ProgramDetails | undefined, string | null][])("%j reads as %j", (details, line) => {
    expect(programLine(details)).toBe(line);
  });

  it("leave the search on name and command", () => {
    // A program's details are shown, not searched: the list filters as before.
    expect(visibleItems(items, "valve")).toEqual([]);
  });
});

describe("lockedForUser", () => {
  it.each([
    ["UserRun", false, false],
    ["UserFolder", false, false],
    ["MachineRun", false, true],
    ["MachineRun32", false, true],
    ["MachineFolder", false, true],
    ["MachineRun", true, false],
  ] as [StartupSource, boolean, boolean][])("%s with admin %s → %s", (source, admin, locked) => {
    expect(lockedForUser(source, admin)).toBe(locked);
  });
});

describe("withSwitched", () => {
  it("flips only the entry of that source and name", () => {
    const items = [item("Steam", "a", "UserRun"), item("Steam", "b", "MachineRun"), item("Discord", "c")];
    const after = withSwitched(items, itemKey({ source: "MachineRun", name: "Steam" }), false);
    expect(after.map((i) => i.enabled)).toEqual([true, false, true]);
  });
});
