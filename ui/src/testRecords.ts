/**
 * Records as the native side sends them, for the page's tests: every field a plain value, the
 * fields a test is about given. Only tests import this.
 */
import type { FpsRecord, FpsResult, GameInfo, TweakStatus } from "./commands";

export function tweakStatus(fields: Partial<TweakStatus> & Pick<TweakStatus, "id">): TweakStatus {
  return {
    category: "Fps",
    name_en: fields.id,
    name_ur: fields.id,
    desc_en: "",
    desc_ur: "",
    risk: "Low",
    needs_restart: false,
    recommended_for: ["Mid"],
    preset: "Lite",
    applied: false,
    applied_at: null,
    drift: null,
    policy: false,
    needs_admin: false,
    ...fields,
  };
}

export function fpsRecord(
  fields: Partial<Omit<FpsRecord, "result">> & { result?: Partial<FpsResult> } = {},
): FpsRecord {
  const { result, ...record } = fields;
  return {
    id: 1,
    game: "cs2.exe",
    label: "before",
    at: 1,
    ...record,
    result: { avg_fps: 100, low1_fps: 80, low01_fps: 60, frames: 10, seconds: 0.1, frame_times: [], ...result },
  };
}

export function gameInfo(fields: Partial<GameInfo> & Pick<GameInfo, "exe">): GameInfo {
  return { name: fields.exe, launcher: "Steam", install_dir: "C:\\Games", ...fields };
}
