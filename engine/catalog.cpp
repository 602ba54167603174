/*
 * Holds the fixed list of Windows tweaks on offer and picks which of them a preset applies to a
 * given class of PC. tweak_catalog builds every Tweak afresh on each call from one
 * brace-initialised table; each row carries its id, English and Urdu names and descriptions,
 * category, risk, whether a restart is needed, the PC classes it suits, the smallest preset that
 * includes it, and its action. preset_tweak_ids walks that list once and keeps the ids of rows
 * that pass both the preset test and the PC-class test, in table order. Nothing here applies a
 * tweak: the actions are only data describing writes.
 */
#include "engine/catalog.h"

#include <algorithm>

namespace velocis {

namespace {

// Wraps an ordered list of registry writes as the Registry alternative of TweakAction, so each row
// can spell its writes inline. The vector is moved in rather than copied, and the order of its
// elements is the order the column note above says they are applied in, so reordering a row's
// writes changes the order they happen.
TweakAction registry(std::vector<RegChange> writes) { return {TweakAction::Registry{std::move(writes)}}; }

}  // namespace

// Columns: id; English name; Urdu name; English description; Urdu description; category, risk,
// needs restart, recommended for, smallest preset; the writes in the order they are applied.
// The table keeps its columns by hand: one line per column reads better than the formatter's.
// clang-format off
std::vector<Tweak> tweak_catalog() {
  // Rows are aggregate-initialised positionally, so a new row must give its fields in the column
  // order noted above. They are grouped by category, and that order is the order preset_tweak_ids
  // returns ids in. Every row but power_high acts through registry writes; power_high carries a
  // PowerPlan action instead. mpo_off has an empty PC-class list and no smallest preset, so no
  // preset ever includes it. Some values are strings rather than DWORDs (the three mouse values
  // and MenuShowDelay), so the RegValue kind chosen sets the type written, not just the number.
  return {
      {"game_mode",
       "Windows Game Mode on",
       "ونڈوز گیم موڈ آن",
       "Tells Windows to give the running game priority over background work.",
       "ونڈوز کو بتاتا ہے کہ چلتی گیم کو پس منظر کے کاموں پر ترجیح دے۔",
       TweakCategory::Fps, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", RegValue::Dword{1u}},
                  {Hive::Hkcu, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", RegValue::Dword{1u}},
              })},
      {"game_dvr_off",
       "Xbox background recording off",
       "ایکس باکس بیک گراؤنڈ ریکارڈنگ بند",
       "Stops Game Bar from silently recording gameplay in the background, which costs FPS.",
       "گیم بار کو پس منظر میں خاموشی سے ریکارڈنگ کرنے سے روکتا ہے، جو ایف پی ایس کھاتی ہے۔",
       TweakCategory::Fps, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "System\\GameConfigStore", "GameDVR_Enabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", RegValue::Dword{0u}},
              })},
      {"mouse_accel_off",
       "Mouse acceleration off",
       "ماؤس ایکسیلریشن بند",
       "Turns off \"Enhance pointer precision\" so aim moves the same distance at any speed.",
       "ماؤس کی \"Enhance pointer precision\" سیٹنگ بند کرتا ہے تاکہ نشانہ ہر رفتار پر یکساں فاصلہ طے کرے۔",
       TweakCategory::Fps, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Control Panel\\Mouse", "MouseSpeed", RegValue::Str{"0"}},
                  {Hive::Hkcu, "Control Panel\\Mouse", "MouseThreshold1", RegValue::Str{"0"}},
                  {Hive::Hkcu, "Control Panel\\Mouse", "MouseThreshold2", RegValue::Str{"0"}},
              })},
      {"multimedia_games",
       "Prioritise games in the scheduler",
       "گیمز کو ترجیح دیں",
       "Reserves less CPU for background media tasks and raises the priority Windows gives to games.",
       "پس منظر کے میڈیا کاموں کے لیے کم سی پی یو رکھتا ہے اور گیمز کی ترجیح بڑھاتا ہے۔",
       TweakCategory::Fps, Risk::Medium, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile", "SystemResponsiveness", RegValue::Dword{10u}},
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games", "GPU Priority", RegValue::Dword{8u}},
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games", "Priority", RegValue::Dword{6u}},
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games", "Scheduling Category", RegValue::Str{"High"}},
              })},
      {"foreground_boost",
       "Favour the active window",
       "سامنے والی ونڈو کو ترجیح",
       "Gives the program in front (your game) longer, more frequent CPU turns than background programs.",
       "سامنے چلنے والے پروگرام (آپ کی گیم) کو پس منظر کے پروگراموں سے زیادہ سی پی یو وقت دیتا ہے۔",
       TweakCategory::Fps, Risk::Medium, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl", "Win32PrioritySeparation", RegValue::Dword{38u}},
              })},
      {"timer_resolution_global",
       "Precise game timers (Windows 11)",
       "گیم ٹائمر درست (ونڈوز 11)",
       "Lets a game's request for a 1 ms timer apply system-wide again, which smooths frame pacing. No effect on Windows 10.",
       "گیم کی 1 ملی سیکنڈ ٹائمر کی درخواست کو پورے سسٹم پر لاگو ہونے دیتا ہے، جس سے فریم ہموار آتے ہیں۔ ونڈوز 10 پر کوئی اثر نہیں۔",
       TweakCategory::Fps, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel", "GlobalTimerResolutionRequests", RegValue::Dword{1u}},
              })},
      {"hags_on",
       "Hardware-accelerated GPU scheduling",
       "ہارڈویئر ایکسیلریٹڈ جی پی یو شیڈیولنگ",
       "Lets the graphics card manage its own memory, which can lower latency. Needs a GPU and driver that support it (GTX 1000 / RX 5000 or newer).",
       "گرافکس کارڈ کو اپنی میموری خود سنبھالنے دیتا ہے، جس سے تاخیر کم ہو سکتی ہے۔ نیا جی پی یو اور ڈرائیور ضروری ہے۔",
       TweakCategory::Fps, Risk::Medium, true, {PcClass::Mid, PcClass::High}, Preset::Max,
       registry({
                  {Hive::Hklm, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", RegValue::Dword{2u}},
              })},
      {"fullscreen_opt_off",
       "Fullscreen optimizations off",
       "فل اسکرین آپٹیمائزیشن بند",
       "Runs fullscreen games in true exclusive mode. Can lower input lag in older DirectX games, but Alt+Tab is slower and Auto HDR stops working.",
       "فل اسکرین گیمز کو اصل ایکسکلوسیو موڈ میں چلاتا ہے۔ پرانی گیمز میں ان پٹ لیگ کم ہو سکتا ہے، لیکن Alt+Tab سست ہوگا۔",
       TweakCategory::Fps, Risk::Medium, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Max,
       registry({
                  {Hive::Hkcu, "System\\GameConfigStore", "GameDVR_FSEBehaviorMode", RegValue::Dword{2u}},
                  {Hive::Hkcu, "System\\GameConfigStore", "GameDVR_FSEBehavior", RegValue::Dword{2u}},
                  {Hive::Hkcu, "System\\GameConfigStore", "GameDVR_HonorUserFSEBehaviorMode", RegValue::Dword{1u}},
                  {Hive::Hkcu, "System\\GameConfigStore", "GameDVR_DXGIHonorFSEWindowsCompatible", RegValue::Dword{1u}},
              })},
      {"mpo_off",
       "Fix flicker and stutter (MPO off)",
       "اسکرین فلکر اور اٹکنے کا حل (MPO بند)",
       "Turns off Multiplane Overlay. Only use this if you see screen flicker, black flashes or stutter in games or browsers; it is a known fix for some NVIDIA drivers.",
       "ملٹی پلین اوورلے بند کرتا ہے۔ صرف تب استعمال کریں جب اسکرین جھلملائے یا گیم اٹکے؛ کچھ NVIDIA ڈرائیورز کا معروف حل ہے۔",
       TweakCategory::Fps, Risk::Medium, true, {}, std::nullopt,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode", RegValue::Dword{5u}},
              })},
      {"power_high",
       "High Performance power plan",
       "ہائی پرفارمنس پاور پلان",
       "Keeps the CPU at full speed instead of saving power. On laptops this uses more battery.",
       "بجلی بچانے کے بجائے سی پی یو کو پوری رفتار پر رکھتا ہے، جس سے لیپ ٹاپ پر بیٹری زیادہ خرچ ہوتی ہے۔",
       TweakCategory::Power, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       TweakAction{TweakAction::PowerPlan{false}}},
      {"power_throttling_off",
       "Power throttling off",
       "پاور تھروٹلنگ بند",
       "Stops Windows from slowing down programs it thinks are in the background, such as voice chat or a stream.",
       "ونڈوز کو پس منظر کے پروگرام (جیسے وائس چیٹ یا اسٹریم) سست کرنے سے روکتا ہے۔",
       TweakCategory::Power, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling", "PowerThrottlingOff", RegValue::Dword{1u}},
              })},
      {"background_apps_off",
       "Background Store apps off",
       "پس منظر کی اسٹور ایپس بند",
       "Stops Microsoft Store apps from running when you are not using them. Frees RAM and CPU.",
       "مائیکروسافٹ اسٹور کی ایپس کو استعمال نہ ہونے پر چلنے سے روکتا ہے۔ ریم اور سی پی یو بچتا ہے۔",
       TweakCategory::Background, Risk::Low, false, {PcClass::Low, PcClass::Mid}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications", "GlobalUserDisabled", RegValue::Dword{1u}},
              })},
      {"startup_delay_off",
       "Faster startup apps",
       "اسٹارٹ اپ ایپس جلدی",
       "Removes the delay Windows adds before starting your startup programs after sign-in.",
       "سائن اِن کے بعد اسٹارٹ اپ پروگرام چلانے سے پہلے ونڈوز کی انتظار ختم کرتا ہے۔",
       TweakCategory::Background, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize", "StartupDelayInMSec", RegValue::Dword{0u}},
              })},
      {"error_reporting_off",
       "Windows Error Reporting off",
       "ونڈوز ایرر رپورٹنگ بند",
       "Stops Windows from collecting and uploading crash reports in the background after a program crashes.",
       "کسی پروگرام کے کریش ہونے پر ونڈوز کو پس منظر میں رپورٹ بنانے اور بھیجنے سے روکتا ہے۔",
       TweakCategory::Background, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", RegValue::Dword{1u}},
              })},
      {"compat_assistant_off",
       "Program Compatibility Assistant off",
       "پروگرام کمپیٹیبلٹی اسسٹنٹ بند",
       "Stops Windows from watching every program you launch for compatibility problems.",
       "ونڈوز کو ہر چلنے والے پروگرام کی نگرانی سے روکتا ہے۔",
       TweakCategory::Background, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "DisablePCA", RegValue::Dword{1u}},
              })},
      {"browser_background_off",
       "Browsers don't run after closing",
       "براؤزر بند ہونے کے بعد نہ چلیں",
       "Stops Edge and Chrome from staying in memory after you close them. The browser will show \"managed by your organization\"; that is this setting.",
       "ایج اور کروم کو بند کرنے کے بعد میموری میں رہنے سے روکتا ہے۔ براؤزر میں \"managed by your organization\" لکھا آئے گا، یہ اسی سیٹنگ کی وجہ سے ہے۔",
       TweakCategory::Background, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Max,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Policies\\Microsoft\\Edge", "StartupBoostEnabled", RegValue::Dword{0u}},
                  {Hive::Hklm, "SOFTWARE\\Policies\\Microsoft\\Edge", "BackgroundModeEnabled", RegValue::Dword{0u}},
                  {Hive::Hklm, "SOFTWARE\\Policies\\Google\\Chrome", "BackgroundModeEnabled", RegValue::Dword{0u}},
              })},
      {"ads_id_off",
       "Advertising ID off",
       "ایڈورٹائزنگ آئی ڈی بند",
       "Stops apps from using your Windows advertising ID to show personalised ads.",
       "ایپس کو آپ کی ونڈوز ایڈورٹائزنگ آئی ڈی سے ذاتی اشتہار دکھانے سے روکتا ہے۔",
       TweakCategory::Privacy, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", RegValue::Dword{0u}},
              })},
      {"suggestions_off",
       "Start menu ads and tips off",
       "اسٹارٹ مینو کے اشتہار اور ٹپس بند",
       "Removes suggested apps in Start, tips, Settings suggestions, and stops Windows from silently installing promoted apps.",
       "اسٹارٹ میں تجویز کردہ ایپس، ٹپس اور سیٹنگز کی تجاویز ہٹاتا ہے، اور ونڈوز کو خود سے ایپس انسٹال کرنے سے روکتا ہے۔",
       TweakCategory::Privacy, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SystemPaneSuggestionsEnabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SilentInstalledAppsEnabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SoftLandingEnabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338388Enabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-338389Enabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-353694Enabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager", "SubscribedContent-353696Enabled", RegValue::Dword{0u}},
              })},
      {"tailored_experiences_off",
       "Tailored experiences off",
       "ذاتی تجربات بند",
       "Stops Microsoft from using your diagnostic data to show personalised tips and offers.",
       "مائیکروسافٹ کو آپ کے ڈیٹا سے ذاتی ٹپس اور آفرز دکھانے سے روکتا ہے۔",
       TweakCategory::Privacy, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Privacy", "TailoredExperiencesWithDiagnosticDataEnabled", RegValue::Dword{0u}},
              })},
      {"web_search_off",
       "Web results in Start search off",
       "اسٹارٹ سرچ میں ویب نتائج بند",
       "Start menu search only looks at your PC, not Bing. Search becomes faster and stops sending what you type online.",
       "اسٹارٹ مینو سرچ صرف آپ کے پی سی میں ڈھونڈے گی، Bing میں نہیں۔ سرچ تیز ہوگی۔",
       TweakCategory::Privacy, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BingSearchEnabled", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "CortanaConsent", RegValue::Dword{0u}},
                  {Hive::Hkcu, "Software\\Policies\\Microsoft\\Windows\\Explorer", "DisableSearchBoxSuggestions", RegValue::Dword{1u}},
              })},
      {"telemetry_min",
       "Diagnostic data to minimum",
       "تشخیصی ڈیٹا کم سے کم",
       "Sends only the required diagnostic data to Microsoft, the lowest level Windows Home and Pro allow.",
       "مائیکروسافٹ کو صرف ضروری تشخیصی ڈیٹا بھیجتا ہے، جو ونڈوز ہوم اور پرو میں سب سے کم سطح ہے۔",
       TweakCategory::Privacy, Risk::Low, false, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", RegValue::Dword{1u}},
              })},
      {"visual_effects_perf",
       "Visual effects for performance",
       "کارکردگی کے لیے ویژول ایفیکٹس کم",
       "Turns off window animations and shadows. Windows looks plainer but feels faster on weak PCs.",
       "ونڈوز کی اینیمیشن اور سائے بند کرتا ہے۔ کمزور پی سی پر ونڈوز تیز محسوس ہوگی۔",
       TweakCategory::Visuals, Risk::Low, true, {PcClass::Low}, Preset::Balanced,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects", "VisualFXSetting", RegValue::Dword{2u}},
              })},
      {"transparency_off",
       "Transparency effects off",
       "شفافیت بند",
       "Makes the taskbar and Start menu solid. Saves GPU work on weak graphics.",
       "ٹاسک بار اور اسٹارٹ مینو کو ٹھوس بناتا ہے۔ کمزور گرافکس پر جی پی یو کا کام بچتا ہے۔",
       TweakCategory::Visuals, Risk::Low, false, {PcClass::Low, PcClass::Mid}, Preset::Balanced,
       registry({
                  {Hive::Hkcu, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "EnableTransparency", RegValue::Dword{0u}},
              })},
      {"menu_delay_short",
       "Snappier menus",
       "تیز مینو",
       "Menus open after 100 ms instead of 400 ms.",
       "مینو 400 کے بجائے 100 ملی سیکنڈ میں کھلتے ہیں۔",
       TweakCategory::Visuals, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Lite,
       registry({
                  {Hive::Hkcu, "Control Panel\\Desktop", "MenuShowDelay", RegValue::Str{"100"}},
              })},
      {"network_throttling_off",
       "Network throttling off",
       "نیٹ ورک تھروٹلنگ بند",
       "Stops Windows from limiting network packets while media plays. Helps some online games; gains vary.",
       "میڈیا چلنے کے دوران ونڈوز کو نیٹ ورک پیکٹس محدود کرنے سے روکتا ہے۔ کچھ آن لائن گیمز میں مدد؛ فائدہ ہر پی سی پر مختلف۔",
       TweakCategory::Network, Risk::Medium, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Max,
       registry({
                  {Hive::Hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile", "NetworkThrottlingIndex", RegValue::Dword{4294967295u}},
              })},
      {"ntfs_last_access_off",
       "Skip last-access timestamps",
       "آخری رسائی کا وقت نہ لکھیں",
       "Windows stops writing a timestamp every time a file is read, which saves disk work while games load.",
       "ہر فائل پڑھنے پر ونڈوز وقت لکھنا بند کرتی ہے، جس سے گیم لوڈ ہوتے وقت ڈسک کا کام بچتا ہے۔",
       TweakCategory::Storage, Risk::Low, true, {PcClass::Low, PcClass::Mid, PcClass::High}, Preset::Balanced,
       registry({
                  {Hive::Hklm, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "NtfsDisableLastAccessUpdate", RegValue::Dword{2147483649u}},
              })},
  };
}
// clang-format on

std::vector<std::string> preset_tweak_ids(Preset preset, PcClass pc_class) {
  // Collected in table order; empty when no row passes both tests.
  std::vector<std::string> ids;
  // The table is built once per call and this loop reads that temporary, which a range-for over a
  // returned vector keeps alive until the loop ends; each call pays for constructing every row,
  // texts included.
  for (const auto& tweak : tweak_catalog()) {
    // Rows with no smallest preset are never picked. Otherwise a row is kept when its smallest
    // preset compares at or below the requested one under Preset's own ordering, so a preset that
    // compares greater keeps every row a lesser one keeps, plus those whose smallest preset lies
    // between them.
    if (!tweak.preset || *tweak.preset > preset) continue;
    // The row must also list the requested PC class. For PcClass::Low, hags_on (listed for Mid and
    // High only) is skipped under every preset, while visual_effects_perf, listed for Low alone,
    // is kept once the preset compares at or above Balanced. For PcClass::High,
    // background_apps_off and transparency_off, listed for Low and Mid only, are never returned.
    if (std::find(tweak.recommended_for.begin(), tweak.recommended_for.end(), pc_class) == tweak.recommended_for.end())
      continue;
    // The id is copied because the catalog vector it comes from is destroyed when the loop ends.
    ids.push_back(tweak.id);
  }
  // The caller gets ids only; to act on them it looks the rows up again in the catalog by id.
  return ids;
}

}  // namespace velocis
