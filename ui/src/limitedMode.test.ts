import { describe, expect, it } from "vitest";
import { en as shellTexts } from "./i18n/en";
import { enScreens } from "./i18n/enScreens";
import { restartAsAdmin } from "./limitedMode";

const en = { ...shellTexts, ...enScreens };

describe("restartAsAdmin", () => {
  it.each([
    ["started: the window closes, nothing to say", () => Promise.resolve(true), null],
    ["declined at Windows' prompt", () => Promise.resolve(false), { said: en.restartAsAdminDeclined, detail: null }],
    [
      "refused by the host, in its own words",
      () => Promise.reject("the development host cannot restart as administrator"),
      { said: en.restartAsAdminFailed, detail: "the development host cannot restart as administrator" },
    ],
  ] as const)("%s", async (_, ask, said) => {
    expect(await restartAsAdmin(ask, en)).toEqual(said);
  });
});
