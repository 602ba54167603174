// The live card's figures, kept out of the component so they can be tested.
import type { MonitorSample } from "../commands";

/** How many samples each sparkline shows. */
export const HISTORY = 40;

export interface Histories {
  cpu: number[];
  ram: number[];
  gpu: number[];
}

export const NO_HISTORIES: Histories = { cpu: [], ram: [], gpu: [] };

/** The share of memory in use, in percent; 0 when the total is unknown. */
export function ramShare(sample: MonitorSample): number {
  return sample.ram_total_gb > 0 ? (sample.ram_used_gb / sample.ram_total_gb) * 100 : 0;
}

const push = (list: number[], v: number) => [...list.slice(-(HISTORY - 1)), v];

/** The histories with one more sample, the oldest dropped past HISTORY; no GPU figure counts as 0. */
export function withSample(h: Histories, s: MonitorSample): Histories {
  return { cpu: push(h.cpu, s.cpu_pct), ram: push(h.ram, ramShare(s)), gpu: push(h.gpu, s.gpu_pct ?? 0) };
}
