// Starts the page's host (the native dev host, or the fake one) on a fresh
// simulated PC, and Debian's Chromium kept off the network.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = join(here, "..", "..");
const require = createRequire(join(root, "ui", "package.json"));
const { chromium } = require("playwright-core");

const DEV_HOST = process.env.VELOCIS_DEV ?? join(root, "build", "linux", "bin", "velocis-dev");
const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
const READY = /Velocis dev host: (http:\/\/127\.0\.0\.1:\d+\/)#token=(\S+)/;

/** Which host the run uses: the native dev host when it is built, unless E2E_HOST=fake. */
export const hostKind = process.env.E2E_HOST ?? (existsSync(DEV_HOST) ? "native" : "fake");

/** Starts a host on a fresh sim dir; resolves once it printed its ready line. */
export async function startHost(env = {}) {
  const simDir = mkdtempSync(join(tmpdir(), "velocis-sim-"));
  const [cmd, args] = hostKind === "native" ? [DEV_HOST, []] : [process.execPath, [join(here, "fake-host.mjs")]];
  const child = spawn(cmd, args, {
    env: { ...process.env, VELOCIS_PORT: "0", VELOCIS_SIM_DIR: simDir, ...env },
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
    /** Acts as the world does on the simulated PC (fake host: "set" {admin, protection}, "event" payload). */
    control: (action, args = {}) => post(`control/${action}`, args),
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      rmSync(simDir, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "velocis-chromium-"));
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      `--user-data-dir=${profile}`,
    ],
  });
  return {
    browser,
    /** A page of its own (fresh storage) at 1180 × 700 in the given browser language. */
    async open(url, locale = "en-US") {
      const context = await browser.newContext({ viewport: { width: 1180, height: 700 }, locale });
      const page = await context.newPage();
      await page.goto(url);
      return page;
    },
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
