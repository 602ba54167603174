/*
 * Tests game detection against fake files, registry and environment. The tests cover reading
 * Steam's VDF text into tokens and values, and picking an install's game executable by size, name
 * and folder depth, alone or across threads. They also cover finding Steam, Epic, Riot and Roblox
 * installs and merging their lists. Each detector reads only what the fakes are given, so every
 * expected list follows from the files and keys a test sets up.
 */
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "engine/games.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using fakes::sz;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only quoted strings become tokens; bare words and braces are dropped. A backslash keeps the next
// character, so \q gives q and \" gives a quote. An unclosed quote still yields its text, and a
// trailing lone backslash is dropped. Non-ASCII bytes pass through unchanged.
TEST(VdfTokens, ReadsQuotedStringsWithTheirEscapes) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {R"("libraryfolders" { "0" { "path" "C:\\Steam" } })", {"libraryfolders", "0", "path", "C:\\Steam"}},
      {R"("say \"hi\"" "")", {"say \"hi\"", ""}},
      {R"("a\qb")", {"aqb"}},
      {R"(bare words { } "kept")", {"kept"}},
      {R"("open token)", {"open token"}},
      {R"("ends in backslash\)", {"ends in backslash"}},
      {R"("\\\\server\\share")", {"\\\\server\\share"}},
      {"\"名前\" \"ünï\"", {"名前", "ünï"}},
      {"", {}},
      {"\"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(vdf_tokens(c.text), c.tokens) << c.text;
}

// Keys match without regard to case, so PATH yields C:\A. A token taken as a value is still tested
// as a key: "path" at index 5 is a value and also a key, giving D:\B. The final "path" has no
// token after it and adds nothing.
TEST(VdfValues, TakesTheTokenAfterEachMatchingKey) {
  const std::vector<std::string> tokens = {"0", "{", "PATH", "C:\\A", "path", "path", "D:\\B", "path"};
  EXPECT_THAT(vdf_values(tokens, "path"), ElementsAre("C:\\A", "path", "D:\\B"));
  EXPECT_TRUE(vdf_values(tokens, "name").empty());
}

struct ChooseExe : ::testing::Test {
  fakes::FakeFiles files;
  // Every walk in this fixture starts at C:\G; depth defaults to game_exe_depth unless a test
  // narrows it.
  std::optional<ExeChoice> choose(unsigned depth = game_exe_depth) { return choose_game_exe(files, "C:\\G", depth); }
};

// Each larger .exe carries a helper word, in the root or in a subfolder, and data.pak is not an
// executable. That leaves Game.EXE, reported lower-cased, so the extension and the result are both
// case-folded.
TEST_F(ChooseExe, TakesTheLargestExecutableThatIsNoHelper) {
  files.file("C:\\G\\CrashHandler64.exe", 900);
  files.file("C:\\G\\Game.EXE", 500);
  files.file("C:\\G\\bin\\UnityCrashReporter.exe", 800);
  files.file("C:\\G\\data.pak", 5000);
  files.file("C:\\G\\redist\\vc_redist.x64.exe", 700);
  files.file("C:\\G\\EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe", 950);
  EXPECT_EQ(choose(), (ExeChoice{"game.exe", 500}));
}

TEST_F(ChooseExe, EveryExclusionWordRulesANameOut) {
  for (auto word : exe_exclusion_words) {
    fakes::FakeFiles one;
    // The word sits between other letters, so a match anywhere inside the name is enough to
    // exclude the file.
    one.file("C:\\G\\x" + std::string(word) + "x.exe", 10);
    EXPECT_EQ(choose_game_exe(one, "C:\\G", 4), std::nullopt) << word;
  }
}

// second.exe wins although First.exe would sort before it. A tie therefore goes to the entry met
// first in the walk, and a later equal size never replaces it.
TEST_F(ChooseExe, OnEqualSizesTheFirstListedWins) {
  files.file("C:\\G\\Second.exe", 100);
  files.file("C:\\G\\First.exe", 100);
  files.file("C:\\G\\sub\\Third.exe", 100);
  EXPECT_EQ(choose(), (ExeChoice{"second.exe", 100}));
}

// Split across threads, the walk still answers as one thread walking in listing order does:
// equal sizes go to the first met, wherever the folders' turns fell.
TEST_F(ChooseExe, ThreadsChooseWhatOneThreadWould) {
  // deep.exe sits three folders down under a, yet it beats top.exe in the root. So the walk
  // finishes each folder's subtree before moving to the root's later entries.
  files.file("C:\\G\\a\\b\\c\\deep.exe", 100);
  // Thirty sibling folders give the threads many folders to split among themselves.
  for (int i = 0; i < 30; ++i) files.file("C:\\G\\a\\wide" + std::to_string(i) + "\\copy.exe", 100);
  files.file("C:\\G\\top.exe", 100);
  // too-deep.exe is five folders down, past the depth limit, so its 900 bytes never count.
  files.file("C:\\G\\z\\1\\2\\3\\4\\too-deep.exe", 900);
  files.link("C:\\G\\z\\linked");
  files.file("C:\\G\\z\\small.exe", 50);
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(choose_game_exe(files, "C:\\G", game_exe_depth, threads), (ExeChoice{"deep.exe", 100}));
    // A strictly larger file in the last wide folder must win whatever thread reaches it. Removing
    // it afterwards restores the tree for the next thread count.
    files.file("C:\\G\\a\\wide29\\larger.exe", 101);
    EXPECT_EQ(choose_game_exe(files, "C:\\G", game_exe_depth, threads), (ExeChoice{"larger.exe", 101}));
    files.remove("C:\\G\\a\\wide29\\larger.exe");
  }
}

// Installs walked together by one set of threads keep apart: each gets what a walk of it alone
// chooses, in the order asked, and a missing one gets nothing.
TEST_F(ChooseExe, SeveralInstallsAtOnceEachGetTheirOwnChoice) {
  // In C:\B, x\first.exe ties with twenty same.exe copies and wins because x is met first.
  files.file("C:\\A\\big.exe", 500);
  files.file("C:\\B\\x\\first.exe", 100);
  for (int i = 0; i < 20; ++i) files.file("C:\\B\\y" + std::to_string(i) + "\\same.exe", 100);
  files.file("C:\\C\\only.exe", 1);
  // The missing folder sits second to show results keep the input order even when one slot is
  // empty.
  const std::vector<std::string> folders = {"C:\\A", "C:\\missing", "C:\\B", "C:\\C"};
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_THAT(
        choose_game_exes(files, folders, game_exe_depth, threads),
        ElementsAre(ExeChoice{"big.exe", 500}, std::nullopt, ExeChoice{"first.exe", 100}, ExeChoice{"only.exe", 1}));
  }
  // An empty folder list gives an empty result rather than an error.
  EXPECT_THAT(choose_game_exes(files, {}, game_exe_depth), IsEmpty());
}

// Depth 4 reaches the file inside 1\2\3\4, but not the 1000-byte one inside 1\2\3\4\5. With depth
// 3 nothing is left. A missing root gives no choice.
TEST_F(ChooseExe, LooksFourFoldersDownAndNeverThroughLinks) {
  files.file("C:\\G\\1\\2\\3\\4\\deep.exe", 10);
  files.file("C:\\G\\1\\2\\3\\4\\5\\deeper.exe", 1000);
  files.link("C:\\G\\linked");
  EXPECT_EQ(choose(), (ExeChoice{"deep.exe", 10}));
  EXPECT_EQ(choose(3), std::nullopt);
  EXPECT_EQ(choose_game_exe(files, "C:\\missing", 4), std::nullopt);
}

// A Steam install in the fake tree: SteamPath as Steam writes it (forward slashes, lower case).
struct Detect : ::testing::Test {
  fakes::FakeRegistry raw;
  // Detection reads the registry through SystemRegistryAccess, which wraps the fake that
  // steam_path writes into.
  SystemRegistryAccess registry{raw};
  fakes::FakeFiles files;
  fakes::FakeEnvironment env;

  // Stores SteamPath as a string value under the current user's Steam key.
  void steam_path(std::string_view path) { raw.set(Hive::Hkcu, "Software\\Valve\\Steam", "SteamPath", sz(path)); }
  // Writes a minimal appmanifest under the library's steamapps folder, with tab-separated keys and
  // values.
  void manifest(std::string_view library, std::string_view file, std::string_view name, std::string_view dir) {
    files.file(std::string(library) + "\\steamapps\\" + std::string(file), 0,
               "\"AppState\"\n{\n\t\"appid\"\t\t\"1\"\n\t\"name\"\t\t\"" + std::string(name) +
                   "\"\n\t\"installdir\"\t\t\"" + std::string(dir) + "\"\n}\n");
  }
  // Places a 100-byte executable in the game's folder under steamapps\common.
  void game(std::string_view library, std::string_view dir, std::string_view exe) {
    files.file(std::string(library) + "\\steamapps\\common\\" + std::string(dir) + "\\" + std::string(exe), 100);
  }
  // Flattens each game to name|exe|launcher|install_dir so a whole list compares in one assertion.
  std::vector<std::string> names(const std::vector<GameInfo>& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g.name + "|" + g.exe + "|" + g.launcher + "|" + g.install_dir);
    return out;
  }
};

TEST_F(Detect, SteamReadsTheManifestsOfEveryLibrary) {
  steam_path("c:/steam");
  files.file("c:\\steam\\steamapps\\libraryfolders.vdf", 0,
             R"("libraryfolders" { "0" { "path" "c:\\steam\\" } "1" { "path" "c:/steam" } "2" { "path" "D:\\Lib" } })");
  manifest("c:\\steam", "appmanifest_10.acf", "Half-Life", "Half-Life");
  game("c:\\steam", "Half-Life", "hl.exe");
  manifest("c:\\steam", "AppManifest_11.acf", "Wrong Case", "WC");
  game("c:\\steam", "WC", "wc.exe");
  manifest("c:\\steam", "appmanifest_12.ACF", "Upper Extension", "TS");
  game("c:\\steam", "TS", "ts.exe");
  manifest("c:\\steam", "appmanifest_228980.acf", "Steamworks Common Redistributables", "SW");
  game("c:\\steam", "SW", "sw.exe");
  manifest("c:\\steam", "appmanifest_1493710.acf", "Proton Experimental", "Proton");
  game("c:\\steam", "Proton", "proton.exe");
  manifest("c:\\steam", "appmanifest_30.acf", "Project Proton", "PP");
  game("c:\\steam", "PP", "pp.exe");
  manifest("c:\\steam", "appmanifest_40.acf", "No Exe", "Empty");
  files.folder("c:\\steam\\steamapps\\common\\Empty");
  files.file("c:\\steam\\steamapps\\appmanifest_50.acf", 0, R"("AppState" { "name" "Nameless only" })");
  manifest("D:\\Lib", "appmanifest_60.acf", "Elden Ring", "ELDEN RING");
  game("D:\\Lib", "ELDEN RING\\Game", "eldenring.exe");

  EXPECT_THAT(names(steam_games(registry, files)),
              ElementsAre("Half-Life|hl.exe|Steam|c:\\steam\\steamapps\\common\\Half-Life",
                          "Project Proton|pp.exe|Steam|c:\\steam\\steamapps\\common\\PP",
                          "Elden Ring|eldenring.exe|Steam|D:\\Lib\\steamapps\\common\\ELDEN RING"));
}

// Steam's files and folders are the user's to write, and detection lists folders as
// administrator: an installdir that climbs out or is rooted, and a link in place of a library's
// steamapps or of an install, would have it list any folder of the PC.
TEST_F(Detect, SteamListsNothingOutsideItsLibrariesInstalls) {
  // Records every folder the walk lists. The mutex guards the record because listing may run on
  // several threads.
  struct Recording : fakes::FakeFiles {
    std::vector<std::string> listed;
    std::mutex mutex;
    OsResult<std::vector<DirEntry>> list(std::string_view folder) override {
      note(folder);
      return FakeFiles::list(folder);
    }
    OsResult<std::vector<DirEntry>> list_kinds(std::string_view folder) override {
      note(folder);
      return FakeFiles::list_kinds(folder);
    }
    void note(std::string_view folder) {
      std::lock_guard lock(mutex);
      listed.emplace_back(folder);
    }
  } recording;
  steam_path("c:/steam");
  recording.file("c:\\steam\\steamapps\\libraryfolders.vdf", 0, R"("0" { "path" "D:\\Lib" })");
  recording.file("C:\\Users\\Admin\\Documents\\Secret\\tool.exe", 100);
  // Each entry climbs out, is rooted with or without a drive, is bare .., or names a link placed
  // in common.
  const std::string_view climbing[] = {"..\\..\\..\\Users\\Admin\\Documents",
                                       "../../../Users/Admin/Documents",
                                       "Game\\..\\..\\..\\..\\Users\\Admin\\Documents",
                                       "C:\\Users\\Admin\\Documents",
                                       "\\Users\\Admin\\Documents",
                                       "/Users/Admin/Documents",
                                       "..",
                                       "Linked"};
  int id = 0;
  for (auto dir : climbing) {
    auto text =
        "\"AppState\" { \"name\" \"Game " + std::to_string(++id) + "\" \"installdir\" \"" + std::string(dir) + "\" }";
    std::string escaped;
    // Backslashes are doubled so that the VDF escape rule reads each one back as a single
    // backslash.
    for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    recording.file("c:\\steam\\steamapps\\appmanifest_" + std::to_string(id) + ".acf", 0, escaped);
  }
  recording.link("c:\\steam\\steamapps\\common\\Linked");
  recording.file("c:\\steam\\steamapps\\common\\Linked\\linked.exe", 100);
  // With D:\Lib\steamapps a link, that library's manifest must not be read even though it looks
  // valid.
  recording.link("D:\\Lib\\steamapps");
  recording.file("D:\\Lib\\steamapps\\appmanifest_9.acf", 0, R"("AppState" { "name" "Far" "installdir" "Far" })");
  recording.file("D:\\Lib\\steamapps\\common\\Far\\far.exe", 100);

  EXPECT_THAT(steam_games(registry, recording), IsEmpty());
  // Only the main steamapps folder may be listed. No install folder here is acceptable, so none is
  // walked, and the linked library is never opened.
  for (const auto& folder : recording.listed) {
    EXPECT_TRUE(ascii_iequals(folder, "c:\\steam\\steamapps")) << folder;
  }
}

// SteamPath C:/Steam and the library c:\steam differ only in case, so the folder is scanned as two
// libraries. steam[1] keeps the library's own spelling. detect_installed_games then collapses the
// twin and keeps the first, C:\Steam, entry.
TEST_F(Detect, ALibrarySpelledInOtherCaseIsScannedTwiceAndMergedOnce) {
  steam_path("C:/Steam");
  files.file("C:\\Steam\\steamapps\\libraryfolders.vdf", 0, R"("0" { "path" "c:\\steam" })");
  manifest("C:\\Steam", "appmanifest_730.acf", "Counter-Strike 2", "CS");
  game("C:\\Steam", "CS", "cs2.exe");
  auto steam = steam_games(registry, files);
  ASSERT_EQ(steam.size(), 2u);
  EXPECT_EQ(steam[1].install_dir, "c:\\steam\\steamapps\\common\\CS");
  EXPECT_THAT(names(detect_installed_games(registry, files, env)),
              ElementsAre("Counter-Strike 2|cs2.exe|Steam|C:\\Steam\\steamapps\\common\\CS"));
}

TEST_F(Detect, EpicManifestsNeedTheirFieldsAndAnExistingFolder) {
  // The manifests folder is built from ProgramData, so without that variable nothing is found.
  env.variables = {{"ProgramData", "C:\\PD"}};
  const std::string dir = "C:\\PD\\Epic\\EpicGamesLauncher\\Data\\Manifests\\";
  // The exe is the last component of LaunchExecutable, lower-cased.
  files.file(
      dir + "a.item", 0,
      R"({"DisplayName": "Fortnite", "LaunchExecutable": "FortniteGame/Binaries/Win64/FortniteClient-Win64-Shipping.EXE",
                 "InstallLocation": "C:\\Epic\\Fortnite"})");
  files.folder("C:\\Epic\\Fortnite");
  // Gone's InstallLocation does not exist, so it is dropped. So are Broken, whose JSON is cut off,
  // d, whose DisplayName is a number, and e.ITEM, whose extension case differs.
  files.file(dir + "b.item", 0,
             R"({"DisplayName": "Gone", "LaunchExecutable": "g.exe", "InstallLocation": "C:\\Epic\\Gone"})");
  files.file(dir + "c.item", 0, R"({"DisplayName": "Broken", )");
  files.file(dir + "d.item", 0,
             R"({"DisplayName": 7, "LaunchExecutable": "d.exe", "InstallLocation": "C:\\Epic\\Fortnite"})");
  files.file(dir + "e.ITEM", 0,
             R"({"DisplayName": "Upper", "LaunchExecutable": "u.exe", "InstallLocation": "C:\\Epic\\Fortnite"})");
  // A trailing slash is trimmed, giving bin. An empty LaunchExecutable drops the entry.
  files.file(dir + "f.item", 0,
             R"({"DisplayName": "Slash", "LaunchExecutable": "bin/", "InstallLocation": "C:\\Epic\\Fortnite"})");
  files.file(dir + "g.item", 0,
             R"({"DisplayName": "NoExe", "LaunchExecutable": "", "InstallLocation": "C:\\Epic\\Fortnite"})");
  EXPECT_THAT(names(epic_games(files, env)),
              ElementsAre("Fortnite|fortniteclient-win64-shipping.exe|Epic|C:\\Epic\\Fortnite",
                          "Slash|bin|Epic|C:\\Epic\\Fortnite"));
  env.variables.clear();
  EXPECT_TRUE(epic_games(files, env).empty());
}

TEST_F(Detect, RiotTitlesAndRobloxAreFoundByTheirFolders) {
  // With SystemDrive unset, the Riot folders are looked for on C:.
  files.folder("C:\\Riot Games\\VALORANT");
  EXPECT_THAT(names(riot_games(files, env)),
              ElementsAre("VALORANT|valorant-win64-shipping.exe|Riot|C:\\Riot Games\\VALORANT"));  // SystemDrive unset
  env.variables = {{"SystemDrive", "D:"}, {"LOCALAPPDATA", "C:\\Elsewhere"}};
  env.desktop_user = {{KnownFolder::LocalAppData, "C:\\L"}};  // the gamer's, not the variable
  files.folder("D:\\Riot Games\\League of Legends");
  files.folder("D:\\Riot Games\\VALORANT");
  files.folder("C:\\L\\Roblox\\Versions");
  // VALORANT comes before League of Legends whatever order the folders were made in, so the titles
  // follow a fixed order.
  EXPECT_THAT(names(riot_games(files, env)),
              ElementsAre("VALORANT|valorant-win64-shipping.exe|Riot|D:\\Riot Games\\VALORANT",
                          "League of Legends|league of legends.exe|Riot|D:\\Riot Games\\League of Legends"));
  EXPECT_THAT(names(roblox_games(files, env)),
              ElementsAre("Roblox|robloxplayerbeta.exe|Roblox|C:\\L\\Roblox\\Versions"));
}

// Sorting by lower-cased name puts alpha/Steam, Alpha/Epic and Alpha/Riot together in input order.
// Alpha/Epic repeats its neighbour's name and exe and is dropped. Alpha/Riot differs in exe and
// stays.
TEST(MergeGames, SortsStablyByLowerCasedNameAndDropsAdjacentTwins) {
  auto merged = merge_games({{"Zeta", "z.exe", "Steam", "1"},
                             {"alpha", "a.exe", "Steam", "2"},
                             {"Alpha", "a.exe", "Epic", "3"},
                             {"Alpha", "other.exe", "Riot", "4"},
                             {"beta", "shared.exe", "Epic", "5"},
                             {"Gamma", "shared.exe", "Roblox", "6"},
                             {"Delta", "d.exe", "Riot", "7"}});
  std::vector<std::string> order;
  for (const auto& g : merged) order.push_back(g.name + "/" + g.launcher);
  // Two games sharing an exe stay unless they sort next to each other.
  EXPECT_THAT(order, ElementsAre("alpha/Steam", "Alpha/Riot", "beta/Epic", "Delta/Riot", "Gamma/Roblox", "Zeta/Steam"));
}

// With no SteamPath, no ProgramData and no Riot or Roblox folders, every detector comes back
// empty.
TEST_F(Detect, NoLauncherGivesAnEmptyList) { EXPECT_TRUE(detect_installed_games(registry, files, env).empty()); }

// The games profile of the simulated PC carries one install for each launcher. The merged list
// comes back sorted by name.
TEST(DetectOnTheSimulatedPc, FindsTheDefaultProfilesGames) {
  testing::SimFixture pc{"games"};
  SystemRegistryAccess registry(*pc.platform.registry);
  auto games = detect_installed_games(registry, *pc.platform.files, *pc.platform.environment);
  std::vector<std::string> found;
  for (const auto& g : games) found.push_back(g.name + "|" + g.exe + "|" + g.launcher);
  EXPECT_THAT(found, ElementsAre("Counter-Strike 2|cs2.exe|Steam", "ELDEN RING|eldenring.exe|Steam",
                                 "Fortnite|fortniteclient-win64-shipping.exe|Epic",
                                 "Roblox|robloxplayerbeta.exe|Roblox", "VALORANT|valorant-win64-shipping.exe|Riot"));
  // to_json emits the fields in the order name, exe, launcher, install_dir. The install_dir keeps
  // the library spelling read from the profile.
  EXPECT_EQ(to_json(games.front()).dump(),
            R"({"name":"Counter-Strike 2","exe":"cs2.exe","launcher":"Steam",)"
            R"("install_dir":"c:\\program files (x86)\\steam\\steamapps\\common\\Counter-Strike Global Offensive"})");
}

}  // namespace
}  // namespace velocis
