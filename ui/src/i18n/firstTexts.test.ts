import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { en } from "./en";
import { enScreens } from "./enScreens";
import { loadScreenTexts, tableFor } from "./index";

const src = join(dirname(fileURLToPath(import.meta.url)), "..");
const STATIC_IMPORT = /^\s*import\s+(?!type\b)(?:[^"';]*?\s+from\s+)?["'](\.[^"']+)["']/gm;

/** main.tsx and every module it imports statically, as the first script holds them. */
function firstScriptModules(): string[] {
  const seen = new Set<string>();
  const todo = [join(src, "main.tsx")];
  while (todo.length > 0) {
    const file = todo.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    for (const [, spec] of readFileSync(file, "utf8").matchAll(STATIC_IMPORT)) {
      const base = normalize(join(dirname(file), spec!));
      const found = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")].find(
        (p) => !p.endsWith(".css") && existsSync(p) && statSync(p).isFile(),
      );
      if (found) todo.push(found);
    }
  }
  return [...seen];
}

describe("the English texts after the first screen", () => {
  it("are used by none of the first script's modules", () => {
    const modules = firstScriptModules();
    expect(modules.map((m) => m.slice(src.length + 1))).toEqual(
      expect.arrayContaining(["App.tsx", "screens/Home.tsx"]),
    );
    // Any `.name` or quoted name counts, so a text read under another name is caught too. A key
    // listed here belongs in en.ts.
    const words = new Set<string>();
    for (const file of modules.filter((m) => !m.endsWith(join("i18n", "en.ts")))) {
      const code = readFileSync(file, "utf8");
      for (const [, dotted, quoted] of code.matchAll(/\.(\w+)|["'](\w+)["']/g)) words.add(dotted ?? quoted ?? "");
    }
    expect(Object.keys(enScreens).filter((key) => words.has(key))).toEqual([]);
  });

  it("complete the English table once fetched, the shell's texts kept", async () => {
    await loadScreenTexts();
    const table = tableFor("en") as unknown as Record<string, unknown>;
    for (const [key, text] of Object.entries({ ...en, ...enScreens }))
      expect({ key, text: table[key] }).toEqual({ key, text });
  });
});
