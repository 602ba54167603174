import { describe, expect, it } from "vitest";
import type { BoostConfig, GameInfo } from "../commands";
import {
  boostedCards,
  editorGames,
  launcherWarnings,
  normalizeExe,
  pickable,
  toggleCardGame,
  withExe,
  withoutExe,
} from "./boostLogic";
import { gameInfo } from "../testRecords";

describe("normalizeExe", () => {
  it.each([
    ["a full path with a trailing space", "C:\\Riot Games\\VALORANT\\VALORANT.exe ", "valorant.exe"],
    ["a bare name gets .exe", "Discord", "discord.exe"],
    ["forward slashes", "D:/Games/cs2.EXE", "cs2.exe"],
    ["mixed separators, the last one counts", "C:\\a/b\\Game.exe", "game.exe"],
    ["a name with dots keeps them", "League of Legends.x", "league of legends.x.exe"],
    ["only spaces", "   ", null],
    ["a folder path ending in a separator", "C:\\Games\\", null],
    ["empty", "", null],
  ])("%s", (_what, input, name) => {
    expect(normalizeExe(input)).toBe(name);
  });
});

describe("list edits", () => {
  it.each([
    ["appends a new name", ["a.exe"], "b.exe", ["a.exe", "b.exe"]],
    ["keeps a list that holds the name", ["a.exe", "b.exe"], "b.exe", ["a.exe", "b.exe"]],
    ["compares without ASCII case", ["Game.EXE"], "game.exe", ["Game.EXE"]],
  ])("withExe %s", (_what, list, name, out) => {
    expect(withExe(list, name)).toEqual(out);
  });

  it.each([
    ["drops the name", ["a.exe", "b.exe"], "a.exe", ["b.exe"]],
    ["drops every spelling of it", ["Game.exe", "x.exe", "GAME.EXE"], "game.exe", ["x.exe"]],
    ["leaves a list without it", ["a.exe"], "z.exe", ["a.exe"]],
  ])("withoutExe %s", (_what, list, name, out) => {
    expect(withoutExe(list, name)).toEqual(out);
  });
});

const config = (enabled: boolean, games: string[]): BoostConfig => ({ enabled, games, close_apps: ["onedrive.exe"] });

describe("toggleCardGame", () => {
  it.each([
    ["boosting the first game switches Game Boost on", config(false, []), "cs2.exe", config(true, ["cs2.exe"])],
    [
      "boosting a further game leaves the switch off",
      config(false, ["a.exe"]),
      "cs2.exe",
      config(false, ["a.exe", "cs2.exe"]),
    ],
    ["unboosting keeps the switch on", config(true, ["cs2.exe", "a.exe"]), "cs2.exe", config(true, ["a.exe"])],
    ["unboosting the last game keeps the switch as it is", config(true, ["CS2.exe"]), "cs2.exe", config(true, [])],
  ])("%s", (_what, before, exe, after) => {
    expect(toggleCardGame(before, exe)).toEqual(after);
  });
});

const game = (exe: string): GameInfo => gameInfo({ exe });

describe("editorGames", () => {
  it.each([
    ["hides games that have a card", ["cs2.exe", "mine.exe"], [game("cs2.exe")], ["mine.exe"]],
    ["hides them in any case", ["CS2.EXE"], [game("cs2.exe")], []],
    ["shows everything while detecting", ["cs2.exe"], null, ["cs2.exe"]],
  ])("%s", (_what, games, detected, shown) => {
    expect(editorGames(games, detected)).toEqual(shown);
  });
});

describe("pickable", () => {
  it.each([
    ["offers programs not yet listed", ["chrome.exe", "discord.exe"], ["discord.exe"], ["chrome.exe"]],
    ["ignores case", ["Discord.exe"], ["discord.exe"], []],
    ["offers each program once", ["chrome.exe", "CHROME.exe"], [], ["chrome.exe"]],
  ])("%s", (_what, running, items, offered) => {
    expect(pickable(running, items)).toEqual(offered);
  });
});

describe("launcherWarnings", () => {
  const launchers = { Steam: ["steam.exe", "steamwebhelper.exe"], Riot: ["riotclientservices.exe"] };
  const game = (name: string, launcher: GameInfo["launcher"]): GameInfo =>
    gameInfo({ name, exe: `${name}.exe`, launcher, install_dir: "" });
  const detected = [game("Counter-Strike 2", "Steam"), game("ELDEN RING", "Steam"), game("VALORANT", "Riot")];

  it.each([
    [
      "a launcher of detected games, in any case",
      ["Steam.EXE"],
      [{ app: "Steam.EXE", games: ["Counter-Strike 2", "ELDEN RING"] }],
    ],
    [
      "each listed launcher once",
      ["discord.exe", "riotclientservices.exe"],
      [{ app: "riotclientservices.exe", games: ["VALORANT"] }],
    ],
    ["a launcher with no detected game", ["epicgameslauncher.exe"], []],
  ])("warns of %s", (_what, closeApps, out) => {
    expect(launcherWarnings(closeApps, launchers, detected)).toEqual(out);
  });

  it("says nothing while games are being looked for", () => {
    expect(launcherWarnings(["steam.exe"], launchers, null)).toEqual([]);
  });
});

describe("boostedCards", () => {
  const detected: GameInfo[] = [
    { name: "Counter-Strike 2", exe: "cs2.exe", launcher: "Steam", install_dir: "" },
    { name: "VALORANT", exe: "valorant.exe", launcher: "Riot", install_dir: "" },
  ];
  it.each([
    ["a boosted card game, in any case", ["CS2.EXE", "other.exe"], ["Counter-Strike 2"]],
    ["none boosted", ["other.exe"], []],
  ])("names %s", (_what, games, out) => {
    expect(boostedCards(games, detected)).toEqual(out);
  });
  it("names none while games are being looked for", () => {
    expect(boostedCards(["cs2.exe"], null)).toEqual([]);
  });
});
