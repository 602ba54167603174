// Set by Vite from project(VERSION) in CMakeLists.txt (vite.config.ts).
declare const __VELOCIS_VERSION__: string;
