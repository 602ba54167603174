import { describe, expect, it } from "vitest";
import type { MonitorSample } from "../commands";
import { HISTORY, NO_HISTORIES, ramShare, withSample } from "./homeLogic";

const sample = (cpu_pct: number, ram_used_gb: number, ram_total_gb: number, gpu_pct: number | null): MonitorSample => ({
  cpu_pct,
  ram_used_gb,
  ram_total_gb,
  gpu_pct,
  top: [],
});

describe("ramShare", () => {
  it.each([
    [4, 16, 25],
    [16, 16, 100],
    [3, 0, 0],
  ])("%d of %d GB → %d%%", (used, total, share) => {
    expect(ramShare(sample(0, used, total, null))).toBe(share);
  });
});

describe("withSample", () => {
  it("appends each figure, a missing GPU figure as 0", () => {
    const h = withSample(withSample(NO_HISTORIES, sample(10, 8, 16, 30)), sample(20, 4, 16, null));
    expect(h).toEqual({ cpu: [10, 20], ram: [50, 25], gpu: [30, 0] });
    expect(NO_HISTORIES).toEqual({ cpu: [], ram: [], gpu: [] });
  });

  it("keeps the last HISTORY samples", () => {
    let h = NO_HISTORIES;
    for (let i = 1; i <= HISTORY + 5; i++) h = withSample(h, sample(i, 0, 0, null));
    expect(h.cpu).toHaveLength(HISTORY);
    expect(h.cpu[0]).toBe(6);
    expect(h.cpu.at(-1)).toBe(HISTORY + 5);
  });
});
