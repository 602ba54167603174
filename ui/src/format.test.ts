import { describe, expect, it } from "vitest";
import { errorText, failureText, formatDate, formatMb, formatSize } from "./format";

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5.5 * 1024 ** 3, "5.5 GB"],
    [3 * 1024 ** 4, "3072.0 GB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("errorText", () => {
  it.each([
    ["a string as it is", "Access is denied. (os error 5)", "Access is denied. (os error 5)"],
    ["an Error by its message", new Error("boom"), "boom"],
    ["an object with a message", { message: "from object" }, "from object"],
    ["other values as JSON", { code: 5 }, '{"code":5}'],
    ["null as JSON", null, "null"],
    ["a number as JSON", 42, "42"],
  ])("shows %s", (_what, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe("formatDate", () => {
  // 2024-03-05 12:07 UTC; the time zone of the run decides the hour, so only the date parts are checked.
  const at = Date.UTC(2024, 2, 5, 12, 7) / 1000;
  it.each([
    ["en", /Mar 5, 2024/],
    ["pt-BR", /5 de mar\.? de 2024/],
    ["tr", /5 Mar 2024/],
  ])("formats in the %s locale", (locale, pattern) => {
    expect(formatDate(at, locale)).toMatch(pattern);
  });
});

describe("formatMb", () => {
  it.each([
    [0.4, "0 MB"],
    [512.6, "513 MB"],
    [1023.4, "1023 MB"],
    [1024, "1.0 GB"],
    [2867.2, "2.8 GB"],
  ])("%d MiB → %s", (mb, text) => {
    expect(formatMb(mb)).toBe(text);
  });
});

describe("failureText", () => {
  it.each([
    ["multimedia_games", "multimedia_games: Access is denied. (os error 5)", "Access is denied. (os error 5)"],
    ["power_high", "power_high: not applied again: the plan is gone", "not applied again: the plan is gone"],
    // Another tweak's id, or none, stays as it came.
    ["game_mode", "power_high: Access is denied.", "power_high: Access is denied."],
    ["game_mode", "Access is denied.", "Access is denied."],
    ["game_mode", "game_mode:no space", "game_mode:no space"],
  ])("%s: %j → %j", (id, message, text) => {
    expect(failureText(id, message)).toBe(text);
  });
});
