import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { app, hostKind, nav } from "./harness.mjs";

// Where the person at the desktop saves the export, and that file on the host's disk.
const chosen = "C:\\Users\\Player\\cs2 test.csv";
const chosenFile = (host) => join(host.simDir, "drive", "C", "Users", "Player", "cs2 test.csv");

/** A recorded test of cs2.exe in the history, and the FPS Test screen open on it. */
async function openWithTest(t) {
  const opened = await app(t, {
    prepare: async (host) => {
      await host.invoke("boost_set", { config: { enabled: false, games: ["cs2.exe"], close_apps: [] } });
      await host.sim("process_start", { name: "cs2.exe", exe: "C:\\Games\\cs2.exe" });
      await host.invoke("fps_record", { game: "cs2.exe", seconds: 15, label: "before" });
    },
  });
  await nav(opened.page, "FPS Test").click();
  await opened.page.getByRole("heading", { name: "FPS Test", level: 1 }).waitFor();
  return opened;
}

const exportButton = (page) =>
  page.getByRole("region", { name: "Results" }).getByRole("button", { name: "Export CSV" });
const saved = (page) => page.getByRole("status").filter({ hasText: `Saved to ${chosen}` });

describe(
  "The FPS export through the save dialog",
  { skip: hostKind !== "native" && "needs the simulated PC of the native dev host" },
  () => {
    it("writes the test's figures and every frame where the user chose", async (t) => {
      const { host, page } = await openWithTest(t);
      await host.sim("save_dialog", { path: chosen });
      await exportButton(page).click();
      await saved(page).waitFor();

      const [test] = await host.invoke("fps_history");
      const [figures, table] = readFileSync(chosenFile(host), "utf8").trimEnd().split("\r\n\r\n");
      const figure = (name) =>
        figures
          .split("\r\n")
          .find((line) => line.startsWith(`${name},`))
          ?.split(",")[1];
      assert.equal(figures.split("\r\n")[0], "figure,value");
      assert.equal(figure("game"), '"cs2.exe"');
      assert.equal(Number(figure("frames")), test.result.frames);
      assert.equal(Number(figure("avg_fps")), test.result.avg_fps);
      assert.equal(Number(figure("low1_fps")), test.result.low1_fps);
      const lines = table.split("\r\n");
      assert.equal(lines[0], "first_frame,last_frame,frame_time_ms");
      assert.ok(test.result.frames > 240, "more frames than the chart's points");
      assert.equal(lines.length - 1, test.result.frames);
      assert.deepEqual(
        lines.slice(1).map((line) => Number(line.split(",")[2])),
        await host.invoke("fps_frames", { id: test.id }),
      );
      // The dialog offered the test's own file name.
      const dialog = await host.sim("get_section", { section: "save_dialog" });
      assert.match(dialog.suggested, /^velocis-fps-cs2-\d{8}-\d{6}\.csv$/);
    });

    it("writes nothing and says nothing when the user cancels", async (t) => {
      const { host, page } = await openWithTest(t);
      await host.sim("save_dialog", { path: null });
      await exportButton(page).click();
      // The dialog was shown and cancelled; then a saved export is the one message the page
      // shows, so the cancel queued none (an error would be shown first and stay).
      for (;;) {
        const dialog = await host.sim("get_section", { section: "save_dialog" });
        if (dialog.suggested) break;
        await page.waitForTimeout(50);
      }
      assert.equal(existsSync(chosenFile(host)), false);
      await host.sim("save_dialog", { path: chosen });
      await exportButton(page).click();
      await saved(page).waitFor();
      assert.equal(await page.getByRole("status").count(), 1);
    });
  },
);
