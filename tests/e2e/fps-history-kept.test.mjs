import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { app, hostKind, nav } from "./harness.mjs";

// The data directory of the simulated PC's desktop user, on the host's disk.
const historyFile = (host) =>
  join(host.simDir, "drive", "C", "Users", "Player", "AppData", "Roaming", "com.velocis.optimizer", "fps-results.json");

describe(
  "A damaged FPS history",
  { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" },
  () => {
    it("is kept aside by the next test, and the page says where, once", async (t) => {
      const { page } = await app(t, {
        prepare: async (host) => {
          await host.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } });
          await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
          writeFileSync(historyFile(host), '[{"id": 1700000000010, "game": "cs2.exe", "lab');
        },
      });
      await nav(page, "FPS Test").click();
      await page.getByRole("heading", { name: "FPS Test", level: 1 }).waitFor();
      await page.clock.install();
      await page.waitForFunction(() => document.querySelector("main select")?.value === "cs2.exe");
      await page.getByRole("button", { name: "Start test" }).click();
      await page.clock.runFor(10_000);
      await page
        .getByRole("status")
        .filter({
          hasText:
            /^Your FPS history could not be read; it was kept as C:\\Users\\Player\\AppData\\Roaming\\com\.velocis\.optimizer\\fps-results\.damaged-\d{8}T\d{6}Z\.json and a new one was started\.$/,
        })
        .waitFor();
    });
  },
);
