// Runs every browser test file, one at a time; exits non-zero when one fails.
//   node tests/e2e/run.mjs [name-fragment ...] [--test-name-pattern=... ...]
// Arguments that start with -- go to node --test.
// Host: build/linux/bin/velocis-dev (VELOCIS_DEV overrides the path); E2E_HOST=wine
// runs the Windows build under Wine instead.
// Browser: /usr/bin/chromium (CHROMIUM overrides). Each test gets a fresh sim
// dir and a fresh browser profile.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { hostKind } from "./harness.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const args = process.argv.slice(2);
const only = args.filter((a) => !a.startsWith("--"));
const flags = args.filter((a) => a.startsWith("--"));
const files = readdirSync(here)
  .filter((f) => f.endsWith(".test.mjs") && (only.length === 0 || only.some((o) => f.includes(o))))
  .sort()
  .map((f) => join(here, f));
console.log(`Browser tests against the ${hostKind} dev host: ${files.length} files`);
const run = spawnSync(
  process.execPath,
  ["--test", "--test-concurrency=1", "--test-reporter=spec", ...flags, ...files],
  {
    stdio: "inherit",
  },
);
process.exit(run.status ?? 1);
