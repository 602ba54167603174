// TODO translation pending: every language below still carries the English texts.
import type { TweakLang, TweakTexts } from "./languages";

const english: TweakTexts = {
  game_mode: ["Windows Game Mode on", "Tells Windows to give the running game priority over background work."],
  game_dvr_off: ["Xbox background recording off", "Stops Game Bar from silently recording gameplay in the background, which costs FPS."],
  mouse_accel_off: ["Mouse acceleration off", "Turns off \"Enhance pointer precision\" so aim moves the same distance at any speed."],
  multimedia_games: ["Prioritise games in the scheduler", "Reserves less CPU for background media tasks and raises the priority Windows gives to games."],
  foreground_boost: ["Favour the active window", "Gives the program in front (your game) longer, more frequent CPU turns than background programs."],
  timer_resolution_global: ["Precise game timers (Windows 11)", "Lets a game's request for a 1 ms timer apply system-wide again, which smooths frame pacing. No effect on Windows 10."],
  hags_on: ["Hardware-accelerated GPU scheduling", "Lets the graphics card manage its own memory, which can lower latency. Needs a GPU and driver that support it (GTX 1000 / RX 5000 or newer)."],
  fullscreen_opt_off: ["Fullscreen optimizations off", "Runs fullscreen games in true exclusive mode. Can lower input lag in older DirectX games, but Alt+Tab is slower and Auto HDR stops working."],
  mpo_off: ["Fix flicker and stutter (MPO off)", "Turns off Multiplane Overlay. Only use this if you see screen flicker, black flashes or stutter in games or browsers; it is a known fix for some NVIDIA drivers."],
  power_high: ["High Performance power plan", "Keeps the CPU at full speed instead of saving power. On laptops this uses more battery."],
  power_throttling_off: ["Power throttling off", "Stops Windows from slowing down programs it thinks are in the background, such as voice chat or a stream."],
  background_apps_off: ["Background Store apps off", "Stops Microsoft Store apps from running when you are not using them. Frees RAM and CPU."],
  startup_delay_off: ["Faster startup apps", "Removes the delay Windows adds before starting your startup programs after sign-in."],
  error_reporting_off: ["Windows Error Reporting off", "Stops Windows from collecting and uploading crash reports in the background after a program crashes."],
  compat_assistant_off: ["Program Compatibility Assistant off", "Stops Windows from watching every program you launch for compatibility problems."],
  browser_background_off: ["Browsers don't run after closing", "Stops Edge and Chrome from staying in memory after you close them. The browser will show \"managed by your organization\"; that is this setting."],
  ads_id_off: ["Advertising ID off", "Stops apps from using your Windows advertising ID to show personalised ads."],
  suggestions_off: ["Start menu ads and tips off", "Removes suggested apps in Start, tips, Settings suggestions, and stops Windows from silently installing promoted apps."],
  tailored_experiences_off: ["Tailored experiences off", "Stops Microsoft from using your diagnostic data to show personalised tips and offers."],
  web_search_off: ["Web results in Start search off", "Start menu search only looks at your PC, not Bing. Search becomes faster and stops sending what you type online."],
  telemetry_min: ["Diagnostic data to minimum", "Sends only the required diagnostic data to Microsoft, the lowest level Windows Home and Pro allow."],
  visual_effects_perf: ["Visual effects for performance", "Turns off window animations and shadows. Windows looks plainer but feels faster on weak PCs."],
  transparency_off: ["Transparency effects off", "Makes the taskbar and Start menu solid. Saves GPU work on weak graphics."],
  menu_delay_short: ["Snappier menus", "Menus open after 100 ms instead of 400 ms."],
  network_throttling_off: ["Network throttling off", "Stops Windows from limiting network packets while media plays. Helps some online games; gains vary."],
  ntfs_last_access_off: ["Skip last-access timestamps", "Windows stops writing a timestamp every time a file is read, which saves disk work while games load."],
};

/** Tweak names and descriptions for the languages the catalogue does not carry. */
export const tweakTexts: Record<TweakLang, TweakTexts> = {
  hi: english,
  ar: english,
  es: english,
  pt: english,
  tr: english,
};
