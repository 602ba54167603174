// A stand-in for the dev host, for running the browser tests before (or
// without) the native build: serves ui/dist, answers /invoke from an
// in-memory PC and pushes events. Same wire format and the same ready line.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const dist = join(here, "..", "..", "ui", "dist");
const catalog = JSON.parse(await readFile(join(here, "fixtures", "catalog.json"), "utf8"));

const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:";
const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml" };
const MACHINE_TWEAKS = new Set([
  "multimedia_games", "foreground_boost", "timer_resolution_global", "hags_on", "mpo_off", "power_throttling_off",
  "error_reporting_off", "compat_assistant_off", "browser_background_off", "telemetry_min", "network_throttling_off",
  "ntfs_last_access_off",
]);
const PRESET_ORDER = ["Lite", "Balanced", "Max"];
const DENIED = "Access is denied. (os error 5)";

const pc = {
  admin: true,
  protection: true,
  restoreMade: false,
  cls: "Mid",
  applied: new Map(),
  boost: { config: { enabled: false, games: [], close_apps: [] }, state: { game_pid: null, game_name: null, closed: [] } },
  fps: [],
};

const now = () => Math.floor(Date.now() / 1000);

const commands = {
  is_admin: () => pc.admin,
  system_scan: () => ({
    cpu: "AMD Ryzen 5 5600X 6-Core Processor", cores: 6, threads: 12, ram_gb: 15.9, gpu_name: "NVIDIA GeForce RTX 3060",
    vram_gb: 12.0, windows: "Windows 11 Pro", startup_apps: 4, process_count: 143, class: pc.cls,
  }),
  load_score: () => ({ sample: { ram_used_pct: 41.2, process_count: 143, cpu_busy_pct: 9.5, startup_apps: 4 }, score: 74 }),
  list_tweaks: () => catalog.map((t) => ({ ...t, applied: pc.applied.has(t.id), applied_at: pc.applied.get(t.id) ?? null })),
  preset_ids: ({ preset }) => {
    if (!PRESET_ORDER.includes(preset)) throw `invalid args \`preset\` for command \`preset_ids\`: unknown variant \`${preset}\``;
    const limit = PRESET_ORDER.indexOf(preset);
    return catalog
      .filter((t) => t.preset && PRESET_ORDER.indexOf(t.preset) <= limit && t.recommended_for.includes(pc.cls))
      .map((t) => t.id);
  },
  apply_tweaks: ({ ids, skipRestore }) => {
    if (!Array.isArray(ids)) throw "command apply_tweaks missing required key ids";
    if (typeof skipRestore !== "boolean") throw "command apply_tweaks missing required key skipRestore";
    let restore = null;
    if (!skipRestore && !pc.restoreMade) {
      if (!pc.protection) return { restore: { status: "ProtectionOff" }, applied: [], failed: [] };
      if (!pc.admin) return { restore: { status: "Failed", detail: DENIED }, applied: [], failed: [] };
      pc.restoreMade = true;
      restore = { status: "Created" };
    }
    const applied = [];
    const failed = [];
    for (const t of catalog) {
      if (!ids.includes(t.id)) continue;
      if (pc.applied.has(t.id)) applied.push(t.id);
      else if (MACHINE_TWEAKS.has(t.id) && !pc.admin) failed.push([t.id, `${t.id}: ${DENIED}`]);
      else {
        pc.applied.set(t.id, now());
        applied.push(t.id);
      }
    }
    return { restore, applied, failed };
  },
  enable_protection: () => {
    if (!pc.admin) throw DENIED;
    pc.protection = true;
    return null;
  },
  revert_tweak: ({ id }) => {
    if (!pc.applied.delete(id)) throw `${id} is not applied`;
    return null;
  },
  revert_all: () => {
    pc.applied.clear();
    return null;
  },
  boost_get: () => structuredClone(pc.boost),
  boost_set: ({ config }) => {
    pc.boost.config = config;
    return null;
  },
  running_apps: () => ["chrome.exe", "discord.exe", "onedrive.exe", "steam.exe"],
  detect_games: () => [
    { name: "Counter-Strike 2", exe: "cs2.exe", launcher: "Steam", install_dir: "C:\\Games\\Steam\\steamapps\\common\\Counter-Strike Global Offensive" },
    { name: "Fortnite", exe: "fortniteclient-win64-shipping.exe", launcher: "Epic", install_dir: "C:\\Program Files\\Epic Games\\Fortnite" },
  ],
  cleanup_scan: ({ category }) => ({ category, files: 12, bytes: 48 * 1024 * 1024, skipped: 0, blocked_by: [] }),
  cleanup_run: ({ categories }) => categories.map((category) => ({ category, files: 12, bytes: 48 * 1024 * 1024, skipped: 1, blocked_by: [] })),
  startup_list: () => [
    { name: "Discord", command: "C:\\Users\\Player\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe", source: "UserRun", enabled: true },
    { name: "OneDrive.lnk", command: "C:\\Users\\Player\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\OneDrive.lnk", source: "UserFolder", enabled: false },
  ],
  startup_set: () => null,
  program_details: ({ commands }) =>
    commands.map((command) =>
      command.includes("Update.exe")
        ? { publisher: "Discord Inc.", description: "Discord updater", exists: true }
        : { publisher: null, description: null, exists: command.endsWith(".lnk") },
    ),
  monitor_sample: () => ({
    cpu_pct: 10 + Math.random() * 20, ram_used_gb: 6.4, ram_total_gb: 15.9, gpu_pct: 12.0,
    top: [
      { name: "chrome.exe", pid: 4120, ram_mb: 1843.5, cpu_pct: 3.2 },
      { name: "Discord.exe", pid: 5012, ram_mb: 412.0, cpu_pct: 0.8 },
    ],
  }),
  fps_record: () => {
    if (!pc.admin) throw "The FPS Test needs Velocis to run as administrator.";
    throw "PresentMon is missing from the Velocis folder. Reinstall Velocis.";
  },
  fps_history: () => pc.fps,
  fps_delete: () => null,
  restore_points: () => [{ SequenceNumber: 12, Description: "Velocis before optimizing", Created: "2026-12-01T10:00:00" }],
  create_restore_point: () => (pc.protection ? { status: "Created" } : { status: "ProtectionOff" }),
  open_system_restore: () => null,
};

// The world's hand, with the native sim's action names.
const processes = new Map();
let nextPid = 5000;
const emit = (payload, event = "boost-event") => {
  for (const res of listeners) res.write(`event: ${event}\ndata: ${JSON.stringify(payload)}\n\n`);
};
// A browser tab is never maximised: a toggle says so, as the native dev host does.
const windowOps = {
  state: () => ({ maximized: false }),
  toggle_maximize: () => {
    emit({ maximized: false }, "window-state");
    return null;
  },
  minimize: () => null,
  close: () => null,
  start_drag: () => null,
};
const controls = {
  set_elevated: ({ elevated }) => {
    pc.admin = elevated;
    return null;
  },
  registry_set: ({ name, data }) => {
    if (name === "RPSessionInterval") pc.protection = data !== 0;
    return null;
  },
  process_start: ({ name }) => {
    const pid = (nextPid += 4);
    processes.set(pid, name);
    const { config, state } = pc.boost;
    if (config.enabled && state.game_pid === null && config.games.some((g) => g.toLowerCase() === name.toLowerCase())) {
      pc.boost.state = { game_pid: pid, game_name: name, closed: [] };
      emit({ type: "Started", game: name, closed: 0 });
    }
    return { pid };
  },
  process_end: ({ pid }) => {
    const known = processes.delete(pid);
    if (pc.boost.state.game_pid === pid) {
      emit({ type: "Ended", game: pc.boost.state.game_name, reopened: 0 });
      pc.boost.state = { game_pid: null, game_name: null, closed: [] };
    }
    return known;
  },
};

const token = process.env.VELOCIS_TOKEN || randomBytes(16).toString("hex");
const listeners = new Set();

async function body(req) {
  const chunks = [];
  for await (const c of req) chunks.push(c);
  return Buffer.concat(chunks).toString("utf8");
}

function answer(res, table, name, text) {
  let value;
  try {
    const fn = table[name];
    if (!fn) throw `unknown command ${name}`;
    value = { ok: fn(text ? JSON.parse(text) : {}) ?? null };
  } catch (e) {
    value = { err: typeof e === "string" ? e : String(e) };
  }
  res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(value));
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  const [, kind, name] = url.pathname.split("/");
  if (kind === "invoke" || kind === "sim" || kind === "window") {
    if (req.method !== "POST" || req.headers["x-velocis-token"] !== token) return res.writeHead(403).end("forbidden");
    const table = kind === "invoke" ? commands : kind === "sim" ? controls : windowOps;
    return answer(res, table, name, await body(req));
  }
  if (kind === "events") {
    if (url.searchParams.get("token") !== token) return res.writeHead(403).end("forbidden");
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    res.write(": ready\n\n");
    listeners.add(res);
    req.on("close", () => listeners.delete(res));
    return;
  }
  const file = normalize(url.pathname === "/" ? "/index.html" : url.pathname);
  try {
    const data = await readFile(join(dist, file));
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Content-Security-Policy": CSP }).end(data);
  } catch {
    res.writeHead(404).end("not found");
  }
});

server.listen(Number(process.env.VELOCIS_PORT || 0), "127.0.0.1", () => {
  console.log(`Velocis dev host: http://127.0.0.1:${server.address().port}/#token=${token}`);
});
