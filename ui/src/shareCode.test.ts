import { describe, expect, it } from "vitest";
import { TWEAK_IDS } from "./commands";
import { decodeShareCode, encodeShareCode } from "./shareCode";

const known = new Set<string>(TWEAK_IDS);
// "game_mode,power_high" is 20 bytes: its Base64 form ends in one "=".
const gameAndPower = "VLS1-Z2FtZV9tb2RlLHBvd2VyX2hpZ2g";
const codeOf = (text: string) => `VLS1-${btoa(text).replace(/=+$/, "")}`;

describe("encodeShareCode", () => {
  it.each([
    [["game_mode", "power_high"], gameAndPower],
    [["game_mode"], "VLS1-Z2FtZV9tb2Rl"],
    [["hags_on"], "VLS1-aGFnc19vbg"],
  ])("%j → %s", (ids, code) => {
    expect(encodeShareCode(ids)).toBe(code);
  });

  it("round-trips every catalogue id in order", () => {
    expect(decodeShareCode(encodeShareCode(TWEAK_IDS), known)).toEqual([...TWEAK_IDS]);
  });
});

describe("decodeShareCode", () => {
  it.each([
    ["the plain code", gameAndPower, ["game_mode", "power_high"]],
    ["surrounding spaces and line breaks", `  \n${gameAndPower}\r\n `, ["game_mode", "power_high"]],
    ["empty pieces dropped", codeOf(",game_mode,,"), ["game_mode"]],
    ["only empty pieces", codeOf(",,"), []],
  ])("accepts %s", (_what, text, ids) => {
    expect(decodeShareCode(text, known)).toEqual(ids);
  });

  it.each([
    ["a lower-case prefix", gameAndPower.replace("VLS1", "vls1")],
    ["padding", `${gameAndPower}=`],
    ["a space inside", gameAndPower.replace("Z2Ft", "Z2 Ft")],
    ["an id outside the catalogue", codeOf("game_mode,turbo_mode")],
    ["no body", "VLS1-"],
    ["another prefix", "VLS2-Z2FtZV9tb2Rl"],
    ["a non-Base64 character", "VLS1-Z2Ft-ZV9t"],
    ["an impossible length", "VLS1-Z2FtZ"],
    ["an empty text", ""],
  ])("rejects %s", (_what, text) => {
    expect(decodeShareCode(text, known)).toBeNull();
  });
});
