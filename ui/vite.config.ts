import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";

// The version is written once, in the native tree's project(VERSION).
const cmake = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
const version = /^project\(velocis VERSION ([0-9.]+)/m.exec(cmake)?.[1];
if (!version) throw new Error("no project(velocis VERSION …) line in CMakeLists.txt");

// Relative asset URLs let the page run from the dev host root and from the
// window's virtual host alike. Nothing is inlined as a script: the window's
// content security policy forbids inline code.
export default defineConfig({
  base: "./",
  plugins: [preact()],
  define: { __VELOCIS_VERSION__: JSON.stringify(version) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
    // What the first screen needs is one script; the other screens and the languages' tables
    // come as scripts of their own, fetched later.
    rolldownOptions: { output: { codeSplitting: { groups: [{ name: "first", tags: ["$initial"] }] } } },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
