import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";

// Relative asset URLs let the page run from the dev host root and from the
// window's virtual host alike. Nothing is inlined as a script: the window's
// content security policy forbids inline code.
export default defineConfig({
  base: "./",
  plugins: [preact()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
