// Starts the page's host (the native dev host, or the Windows one under Wine) on a
// fresh simulated PC, and Debian's Chromium kept off the network.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = join(here, "..", "..");
const require = createRequire(join(root, "ui", "package.json"));
const { chromium } = require("playwright-core");

const DEV_HOST = process.env.VELOCIS_DEV ?? join(root, "build", "linux", "bin", "velocis-dev");
// E2E_HOST=wine: the Windows build on the real win32 platform, in the Wine prefix
// VELOCIS_WINEPREFIX (a throw-away one: each test starts on an empty data folder there; a
// persistent wineserver, `wineserver -p`, makes each start ~3x faster).
const WINE_DEV_HOST = process.env.VELOCIS_DEV_EXE ?? join(root, "build", "windows", "bin", "velocis-dev.exe");
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const READY = /Velocis dev host: (http:\/\/127\.0\.0\.1:\d+\/)#token=(\S+)/;

/** Which host the run uses: the native dev host unless E2E_HOST=wine. */
export const hostKind = process.env.E2E_HOST ?? "native";
if (hostKind !== "native" && hostKind !== "wine") throw new Error(`E2E_HOST is native or wine, not ${hostKind}`);

function wineHost() {
  const prefix = process.env.VELOCIS_WINEPREFIX;
  if (!prefix) throw new Error("E2E_HOST=wine needs VELOCIS_WINEPREFIX: a throw-away Wine prefix");
  const roaming = join(prefix, "drive_c", "users", userInfo().username, "AppData", "Roaming");
  rmSync(join(roaming, "com.velocis.optimizer"), { recursive: true, force: true });
  // And what it keeps in admin-only folders, which this Wine cannot keep admin-only (it stores no
  // owner, so a folder made by one host is refused as the user's by the next).
  rmSync(join(prefix, "drive_c", "ProgramData", "Velocis"), { recursive: true, force: true });
  return [join(root, "scripts", "wine-run"), [WINE_DEV_HOST]];
}

/** Starts a host on a fresh sim dir; resolves once it printed its ready line. */
export async function startHost(env = {}) {
  if (hostKind === "native" && !existsSync(DEV_HOST))
    throw new Error(`no dev host at ${DEV_HOST}: build it first (scripts/build linux)`);
  const simDir = mkdtempSync(join(tmpdir(), "velocis-sim-"));
  const [cmd, args] = hostKind === "native" ? [DEV_HOST, []] : wineHost();
  const child = spawn(cmd, args, {
    // A token of its own for each host (the host refuses one under 32 characters), never one
    // left in the caller's environment.
    env: {
      ...process.env,
      VELOCIS_PORT: "0",
      VELOCIS_SIM_DIR: simDir,
      VELOCIS_TOKEN: randomBytes(16).toString("hex"),
      ...env,
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const { base, token } = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`host did not get ready: ${out}`)), 20000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = READY.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ base: m[1], token: m[2] });
      }
    });
    child.on("exit", (code) => reject(new Error(`host exited with ${code}: ${out}`)));
  });
  child.stdout.resume();
  const post = async (path, body) => {
    const res = await fetch(base + path, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Velocis-Token": token },
      body: JSON.stringify(body),
    });
    const answer = await res.json();
    if ("err" in answer) throw new Error(answer.err);
    return answer.ok;
  };
  return {
    url: `${base}#token=${token}`,
    base,
    token,
    simDir,
    /** Calls a command directly, as the page would. */
    invoke: (command, args = {}) => post(`invoke/${command}`, args),
    /** Acts as the world does on the simulated PC: set_elevated, registry_set, process_start, process_end, … */
    sim: (action, args = {}) =>
      hostKind === "wine"
        ? Promise.reject(new Error(`sim/${action}: the real win32 platform has no simulated-world control`))
        : post(`sim/${action}`, args),
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      rmSync(simDir, { recursive: true, force: true });
    },
  };
}

const FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * A Chromium of its own on a fresh profile (so storage starts empty), showing
 * the page at 1180 × 700 with the given browser language.
 */
export async function openPage(url, locale = "en-US") {
  const profile = mkdtempSync(join(tmpdir(), "velocis-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width: 1180, height: 700 },
    locale,
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  page.close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return page;
}

/**
 * A fresh simulated PC and the page on it for one test; `prepare` runs
 * against the host before the page opens. Both are stopped when the test ends.
 */
export async function app(t, { locale = "en-US", prepare } = {}) {
  const host = await startHost();
  t.after(() => host.stop());
  if (prepare) await prepare(host);
  const page = await openPage(host.url, locale);
  t.after(() => page.close());
  page.setDefaultTimeout(15000);
  return { host, page };
}

/** The sidebar's button for a page, whatever pill it carries. */
export function nav(page, text) {
  return page.getByRole("navigation").getByRole("button", { name: new RegExp(`^${text}`) });
}

/** The ids the simulated PC has applied. */
export async function appliedIds(host) {
  return (await host.invoke("list_tweaks")).filter((t) => t.applied).map((t) => t.id);
}

/** Turns System Protection off on the simulated PC. */
export function protectionOff(host) {
  return host.sim("registry_set", {
    hive: "Hklm",
    path: "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore",
    name: "RPSessionInterval",
    type: "REG_DWORD",
    data: 0,
  });
}

/** Whether the element has the keyboard focus. */
export function isFocused(locator) {
  return locator.evaluate((el) => el === document.activeElement);
}

/** The accessible descriptions Chromium gives the elements of a role and name, in page order. */
export async function descriptions(page, role, name) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    return nodes
      .filter((n) => !n.ignored && n.role?.value === role && n.name?.value === name)
      .map((n) => n.description?.value ?? "");
  } finally {
    await cdp.detach();
  }
}
