import { describe, expect, it } from "vitest";
import type { FpsRecord, GameInfo } from "../commands";
import {
  chartLines,
  changeText,
  gameChoices,
  gameRuns,
  labelText,
  progressShare,
  shownRecords,
  toggleSelected,
  gamesOf,
} from "./fpsLogic";
import { fpsRecord, gameInfo } from "../testRecords";

const game = (exe: string): GameInfo => gameInfo({ exe, launcher: "Epic" });

describe("gameChoices", () => {
  it.each([
    [
      "boosted games come first, then detected ones, each once",
      ["valorant.exe", "cs2.exe"],
      [game("cs2.exe"), game("fortnite.exe")],
      ["steam.exe", "valorant.exe"],
      { yours: ["valorant.exe", "cs2.exe", "fortnite.exe"], running: ["steam.exe"] },
    ],
    ["nothing known", [], [], [], { yours: [], running: [] }],
    ["running programs only", [], [], ["a.exe", "A.EXE"], { yours: [], running: ["a.exe"] }],
    [
      "a running game in other case is not repeated",
      ["game.exe"],
      [],
      ["Game.exe"],
      { yours: ["game.exe"], running: [] },
    ],
  ])("%s", (_what, boosted, detected, running, choices) => {
    expect(gameChoices(boosted, detected, running)).toEqual(choices);
  });
});

describe("gameRuns", () => {
  it.each([
    ["named among the running, in another case", () => Promise.resolve(["CS2.exe"]), true],
    ["not among them", () => Promise.resolve(["valorant.exe"]), false],
    ["a check that could not be made: the native side still refuses", () => Promise.reject("busy"), true],
  ])("%s", async (_what, runningGames, runs) => {
    expect(await gameRuns("cs2.exe", runningGames)).toBe(runs);
  });
});

describe("toggleSelected", () => {
  it.each([
    ["ticks a first record", [], 1, [1]],
    ["ticks a second", [1], 2, [1, 2]],
    ["a third drops the earliest ticked", [2, 1], 3, [1, 3]],
    ["unticks", [1, 2], 1, [2]],
  ])("%s", (_what, selected, id, out) => {
    expect(toggleSelected(selected, id)).toEqual(out);
  });
});

const record = (id: number, at: number): FpsRecord => fpsRecord({ id, at });

describe("shownRecords", () => {
  // Newest first, as the history lists them.
  const history = [record(3, 300), record(2, 200), record(1, 100)];
  it.each([
    ["the latest test when nothing is ticked", [], [3]],
    ["oldest first whatever the order of ticking", [3, 1], [1, 3]],
    ["oldest first the other way round too", [1, 3], [1, 3]],
    ["one ticked record alone", [2], [2]],
    ["ticked records that were deleted fall back to the latest", [9], [3]],
  ])("%s", (_what, selected, ids) => {
    expect(shownRecords(history, selected).map((r) => r.id)).toEqual(ids);
  });

  it("orders records of the same second by their place in the history", () => {
    const same = [record(5, 100), record(4, 100)];
    expect(shownRecords(same, [5, 4]).map((r) => r.id)).toEqual([4, 5]);
  });

  it("shows nothing for an empty history", () => {
    expect(shownRecords([], [1])).toEqual([]);
  });
});

describe("changeText", () => {
  it.each([
    [100, 110, "+10.0%"],
    [110, 100, "-9.1%"],
    [100, 100, "+0.0%"],
    [60, 90, "+50.0%"],
    [0, 50, null],
  ])("%d → %d reads %s", (baseline, result, text) => {
    expect(changeText(baseline, result)).toBe(text);
  });
});

describe("labelText", () => {
  const texts = { before: "Before optimizing", after: "After optimizing" };
  it.each([
    ["before", "Before optimizing"],
    ["after", "After optimizing"],
    ["my own label", "my own label"],
    ["After", "After"],
  ])("%s shows as %s", (label, text) => {
    expect(labelText(label, texts)).toBe(text);
  });
});

describe("progressShare", () => {
  it.each([
    [10, 10, 0],
    [10, 7, 0.3],
    [30, 0, 1],
    [30, -2, 1],
    [0, 0, 0],
  ])("total %d, %d left → %d", (total, remaining, share) => {
    expect(progressShare(total, remaining)).toBeCloseTo(share);
  });
});

describe("chartLines", () => {
  it("spreads points over the full width with 1.1 × the largest time at the top", () => {
    // Largest time 11 → top 12.1; 11 ms sits at 140 − 11 / 12.1 × 140 = 12.73.
    const [line] = chartLines([[5.5, 11, 0]]);
    expect(line).toBe("0,76.36 300,12.73 600,140");
  });

  it("scales every record to the largest time of all", () => {
    // Top 24.2: 10 ms at 140 − 10 / 24.2 × 140, 22 ms at 140 − 22 / 24.2 × 140.
    const [base, result] = chartLines([
      [10, 10],
      [22, 22],
    ]);
    expect(base).toBe("0,82.15 600,82.15");
    expect(result).toBe("0,12.73 600,12.73");
  });

  it.each([
    ["no frame times", [[]], [""]],
    ["only zeros", [[0, 0]], [""]],
    ["no records", [], []],
  ])("draws nothing for %s", (_what, series, lines) => {
    expect(chartLines(series)).toEqual(lines);
  });
});

describe("gamesOf", () => {
  const of = (game: string) => fpsRecord({ game });
  it.each([
    ["one game", [of("cs2.exe"), of("cs2.exe")], ["cs2.exe"]],
    ["one game in two spellings of case", [of("CS2.exe"), of("cs2.exe")], ["CS2.exe"]],
    ["two games, in order", [of("cs2.exe"), of("VALORANT.exe"), of("cs2.exe")], ["cs2.exe", "VALORANT.exe"]],
    ["nothing", [], []],
  ])("%s", (_, records, games) => {
    expect(gamesOf(records)).toEqual(games);
  });
});
