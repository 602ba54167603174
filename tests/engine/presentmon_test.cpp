/*
 * Tests frame-time capture: read_frame_log parses a PresentMon CSV, finds columns by header name,
 * keeps one process's rows on its busiest swap chain and returns their frame times in capture
 * order, failing with the no-frames text when a needed column is missing or fewer than ten remain.
 * capture_frames checks the exe name, runs PresentMon with a fixed argument list and reads back
 * only the log that run wrote, and locate_presentmon finds the tool beside the running executable.
 * CaptureFrames drives fake files and a fake PresentMon; the CaptureOnSim tests use the simulated
 * PC, whose PresentMon models a running game or replays a recorded log.
 */
#include <numeric>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/presentmon.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/presentmon.h"
#include "tests/support/fakes/system.h"

namespace velocis {
namespace {

using fakes::FakeFiles;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The one error text for every log that yields no usable frames.
const std::string no_frames(no_frames_text);

// n frames of the game on one swap chain, each `ms` long.
std::string frames(int n, std::string_view ms = "16.667", std::string_view chain = "0x1A",
                   std::string_view app = "game.exe") {
  std::string out;
  // Rows follow the five-column header below: application, pid 1234, swap chain, DXGI runtime,
  // frame time.
  for (int i = 0; i < n; ++i)
    out += std::string(app) + ",1234," + std::string(chain) + ",DXGI," + std::string(ms) + "\n";
  return out;
}
constexpr std::string_view header = "Application,ProcessID,SwapChainAddress,Runtime,MsBetweenPresents\n";

TEST(ReadFrameLog, FindsTheColumnsByNameIgnoringCaseAndBlanks) {
  // Names match with case ignored and spaces or tabs trimmed; a renamed or missing column, or a
  // separator other than a comma, leaves nothing readable.
  const std::pair<std::string_view, bool> headers[] = {
      {"Application,ProcessID,SwapChainAddress,Runtime,MsBetweenPresents", true},
      {"application,ProcessID, swapchainaddress ,Runtime,MSBETWEENPRESENTS", true},
      {" Application\t,ProcessID,SwapChainAddress,Runtime,MsBetweenPresents ", true},
      {"Application,ProcessID,SwapChain,Runtime,MsBetweenPresents", false},
      {"Application,ProcessID,SwapChainAddress,Runtime,MsBetweenDisplayChange", false},
      {"Application;ProcessID;SwapChainAddress;Runtime;MsBetweenPresents", false},
  };
  for (const auto& [line, readable] : headers) {
    // Twelve frames clear the ten-frame minimum, so a readable header gives all twelve.
    auto read = read_frame_log(std::string(line) + "\n" + frames(12), "game.exe");
    if (readable) {
      ASSERT_TRUE(read) << line;
      EXPECT_EQ(read->size(), 12u) << line;
    } else {
      EXPECT_EQ(read.error(), no_frames) << line;
    }
  }
}

TEST(ReadFrameLog, AnEmptyOrHeaderOnlyLogHasNoFrames) {
  // A header alone, with or without its line feed, yields no frames.
  for (std::string_view text :
       {"", "\n", "Application,SwapChainAddress,MsBetweenPresents", "Application,SwapChainAddress,MsBetweenPresents\n"})
    EXPECT_EQ(read_frame_log(text, "game.exe").error(), no_frames) << '"' << text << '"';
}

TEST(ReadFrameLog, TakesOnlyFrameTimesInRange) {
  // A frame time is taken only when strictly between 0 and 1000 ms; surrounding blanks, a
  // non-breaking space, a plus sign, an exponent and a bare leading dot are allowed, while words,
  // infinities, NaN, hex, unit suffixes and broken exponents are not.
  const std::pair<std::string_view, bool> values[] = {
      {"16.667", true},
      {" 8.3 ", true},
      {"\xC2\xA0"
       "8.3",
       true},
      {"+5", true},
      {"1e1", true},
      {".5", true},
      {"999.99", true},
      {"0.000", false},
      {"-3", false},
      {"1000", false},
      {"1500.5", false},
      {"NA", false},
      {"", false},
      {"inf", false},
      {"nan", false},
      {"5ms", false},
      {"0x10", false},
      {"+-5", false},
      {"1e", false},
  };
  for (const auto& [value, taken] : values) {
    // Ten valid rows already meet the minimum, so the one extra row decides between 11 and 10
    // frames.
    auto read = read_frame_log(std::string(header) + frames(10, "10") + frames(1, value), "game.exe");
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(read->size(), taken ? 11u : 10u) << '"' << value << '"';
  }
}

TEST(ReadFrameLog, CountsOnlyLinesOfTheProcess) {
  // GAME.exe and " game.exe " both count as the process (10 + 3), as does the row with extra
  // fields (1), making 14; other.exe, game.exe2, the short row and the blank line do not.
  std::string log = std::string(header) + frames(10, "10", "0x1A", "GAME.exe") + frames(3, "10", "0x1A", " game.exe ") +
                    frames(50, "10", "0x1A", "other.exe") + frames(50, "10", "0x1A", "game.exe2") +
                    "game.exe,1234,0x1A,DXGI\n" +  // too few fields
                    "\n" + "game.exe,1234,0x1A,DXGI,12,extra,fields\n";
  auto read = read_frame_log(log, "game.exe");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 14u);
}

TEST(ReadFrameLog, AnswersTheBusiestSwapChainInCaptureOrder) {
  std::string log = std::string(header);
  for (int i = 0; i < 500; ++i) {
    // The main chain gets 500 frames cycling through 1 to 50 ms and the overlay 20 frames of 250
    // ms (i = 0, 25, …, 475), so main is the busiest and no 250 ms time is returned.
    log += frames(1, std::to_string(1 + i % 50), "0xMAIN");
    if (i % 25 == 0) log += frames(1, "250", "0xOVERLAY");
  }
  auto read = read_frame_log(log, "game.exe");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 500u);
  EXPECT_EQ((*read)[0], 1.0f);
  EXPECT_EQ((*read)[49], 50.0f);
  // Index 50 wraps back to 1 ms, which shows the times keep capture order rather than being
  // sorted.
  EXPECT_EQ((*read)[50], 1.0f);
}

TEST(ReadFrameLog, SwapChainsAreTakenAsTheyStand) {
  // " 0x1A" and "0x1A" are two swap chains of 6 frames each: neither reaches 10.
  auto read = read_frame_log(std::string(header) + frames(6, "10", "0x1A") + frames(6, "10", " 0x1A"), "game.exe");
  EXPECT_EQ(read.error(), no_frames);
}

TEST(ReadFrameLog, NineFramesAreTooFewAndTenEnough) {
  EXPECT_EQ(read_frame_log(std::string(header) + frames(9), "game.exe").error(), no_frames);
  EXPECT_EQ(read_frame_log(std::string(header) + frames(10), "game.exe")->size(), 10u);
}

TEST(ReadFrameLog, CrlfLinesReadLikeLfLines) {
  std::string lf = std::string(header) + frames(5, "10") + frames(5, "12.5") + frames(1, "20");
  lf.pop_back();  // a last line without a line feed still counts
  std::string crlf;
  // Each line feed becomes CR LF, so both logs hold the same rows.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = read_frame_log(lf, "game.exe"), b = read_frame_log(crlf, "game.exe");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 11u);
}

// PresentMon opens its log as UTF-8 text: a byte-order mark, CRLF line ends, --v1_metrics columns.
constexpr std::string_view bom = "\xEF\xBB\xBF";
// This header spells the column msBetweenPresents, found by the case-blind lookup.
constexpr std::string_view v1_header =
    "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,msInPresentAPI,"
    "msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,msBetweenDisplayChange,"
    "msFlipDelay\r\n";

TEST(ReadFrameLog, ReadsALogAsPresentMonWritesIt) {
  std::string log = std::string(bom) + std::string(v1_header);
  // The frame time comes from the msBetweenPresents field while neighbouring columns hold other
  // figures, and Game.exe matches game.exe.
  for (int i = 1; i <= 10; ++i)
    log += "Game.exe,4312,0x000001F4A2C3B7E0,DXGI,0,0,0," + std::to_string(i) +
           ".01666700000000,0.18166670000000,16.66700000000000,1,Hardware: Independent Flip,"
           "10.00020000000000,23.33380000000000,16.66700000000000,0.00000000000000\r\n";
  auto read = read_frame_log(log, "game.exe");
  ASSERT_TRUE(read) << read.error();
  EXPECT_THAT(*read, ::testing::Each(16.667f));
  EXPECT_EQ(read->size(), 10u);
}

TEST(ReadFrameLog, OnlyAByteOrderMarkAtTheStartIsSkipped) {
  const std::string body = std::string(header) + frames(10);
  EXPECT_EQ(read_frame_log(std::string(bom) + body, "game.exe")->size(), 10u);
  // Anywhere else the mark is part of a field: that line names another process.
  EXPECT_EQ(read_frame_log(std::string(bom) + body + std::string(bom) + frames(1), "game.exe")->size(), 10u);
  // A byte before the mark keeps it in place, so the first header name is no longer Application.
  EXPECT_EQ(read_frame_log(" " + std::string(bom) + body, "game.exe").error(), no_frames);
  // A second mark likewise stays in front of the first column name.
  EXPECT_EQ(read_frame_log(std::string(bom) + std::string(bom) + body, "game.exe").error(), no_frames);
}

class CaptureFrames : public ::testing::Test {
 protected:
  // Runs capture_frames against the fixture's fake PresentMon and files, for ten seconds unless
  // told otherwise.
  Result<std::vector<float>> capture(std::string_view name, std::uint32_t seconds = 10) {
    return capture_frames(presentmon, files, pm_path, name, log_path, seconds);
  }
  FakeFiles files;
  fakes::FakePresentMon presentmon{files};
  const std::string pm_path = R"(C:\Program Files\Velocis\presentmon.exe)";
  const std::string log_path = R"(C:\Users\P\AppData\Roaming\com.velocis.optimizer\fps-last.csv)";
};

TEST_F(CaptureFrames, RefusesWhatIsNotAnExeNameAndKeepsTheOldLog) {
  files.put(log_path, "old");
  // A NUL would end PresentMon's command line there, "--timed" and all.
  for (std::string_view name :
       {std::string_view("game"), std::string_view("game.exe.bak"), std::string_view(R"(C:\Games\game.exe)"),
        std::string_view("games/game.exe"), std::string_view("ga\"me.exe"), std::string_view("exe"),
        std::string_view("game.ex"), std::string_view("game\0.exe", 9), std::string_view("game.exe\0.exe", 13)})
    EXPECT_EQ(capture(name).error(), "not an exe name") << name;
  // A refused name never starts PresentMon and leaves the earlier log as it was.
  EXPECT_THAT(presentmon.calls, IsEmpty());
  EXPECT_EQ(files.text(log_path), "old");
}

TEST_F(CaptureFrames, AcceptsAnyCaseOfTheExtensionAndAnEmptyStem) {
  // ".exe" has an empty stem yet still counts as an exe name; the fake log holds rows under both
  // names.
  presentmon.log = std::string(header) + frames(10, "10", "0x1", "Game.EXE") + frames(10, "10", "0x1", ".exe");
  EXPECT_EQ(capture("Game.EXE")->size(), 10u);
  EXPECT_EQ(capture(".exe")->size(), 10u);
}

TEST_F(CaptureFrames, RunsPresentMonWithExactlyTheTwelveArguments) {
  // Durations are clamped to 5–300 s: 0 and 4 become 5, while 301 and 1000 become 300.
  const std::pair<std::uint32_t, std::string_view> lengths[] = {{0, "5"},     {4, "5"},     {5, "5"},     {30, "30"},
                                                                {300, "300"}, {301, "300"}, {1000, "300"}};
  presentmon.log = std::string(header) + frames(10);
  for (const auto& [seconds, clamped] : lengths) {
    presentmon.calls.clear();
    ASSERT_TRUE(capture("game.exe", seconds));
    // The program path comes first, then the twelve arguments in this fixed order.
    EXPECT_THAT(presentmon.calls,
                ElementsAre(ElementsAre(pm_path, "--process_name", "game.exe", "--output_file", log_path, "--timed",
                                        clamped, "--terminate_after_timed", "--v1_metrics", "--no_console_stats",
                                        "--stop_existing_session", "--session_name", "VelocisFpsTest")));
  }
}

TEST_F(CaptureFrames, NeverReadsTheLogOfAnEarlierCapture) {
  // A full log from before is in place, yet with PresentMon writing nothing the capture still
  // reports no data.
  files.put(log_path, std::string(header) + frames(100));
  presentmon.writes_log = false;
  presentmon.stderr_text = "  error: access denied\r\n";
  // PresentMon's stderr is trimmed of spaces and CR LF before it goes inside the parentheses;
  // empty stderr leaves them empty.
  EXPECT_EQ(capture("game.exe").error(), "PresentMon wrote no data (error: access denied). Is the game running?");
  presentmon.stderr_text.clear();
  EXPECT_EQ(capture("game.exe").error(), "PresentMon wrote no data (). Is the game running?");
}

TEST_F(CaptureFrames, ALogThatIsNotUtf8IsNoData) {
  // One byte that is not UTF-8 spoils the whole log, even after ten good rows.
  presentmon.log = std::string(header) + frames(10) + "\xFF\n";
  EXPECT_EQ(capture("game.exe").error(), "PresentMon wrote no data (). Is the game running?");
}

TEST_F(CaptureFrames, PassesAStartFailureOn) {
  presentmon.startable = false;
  // The start error of the fake PresentMon comes back unchanged.
  EXPECT_EQ(capture("game.exe").error(), "The system cannot find the file specified. (os error 2)");
}

TEST(LocatePresentMon, LooksBesideTheRunningExecutable) {
  FakeFiles files;
  fakes::FakeEnvironment env;
  env.executable = R"(D:\Apps\Velocis\velocis.exe)";
  // The path looked for is the executable's folder plus presentmon.exe; any file there is
  // accepted.
  EXPECT_EQ(locate_presentmon(env, files).error(), "PresentMon is missing from the Velocis folder. Reinstall Velocis.");
  files.put(R"(D:\Apps\Velocis\presentmon.exe)", "MZ");
  EXPECT_EQ(locate_presentmon(env, files).value(), R"(D:\Apps\Velocis\presentmon.exe)");
  // A failure to get the executable path passes its OS error text through.
  env.executable = os_fail(5);
  EXPECT_EQ(locate_presentmon(env, files).error(), "Access is denied. (os error 5)");
}

// The simulated PC ships a PresentMon beside its velocis.exe that logs a running game.
TEST(CaptureOnSim, LogsTheFramesOfARunningGame) {
  testing::SimFixture pc;
  HiddenRunner runner(*pc.platform.launcher);
  auto presentmon = locate_presentmon(*pc.platform.environment, *pc.platform.files);
  ASSERT_TRUE(presentmon) << presentmon.error();
  EXPECT_EQ(*presentmon, R"(C:\Program Files\Velocis\presentmon.exe)");
  const std::string log = R"(C:\Users\Player\AppData\Roaming\fps-last.csv)";

  // Before any game runs, the modelled PresentMon logs nothing usable.
  auto missing = capture_frames(runner, *pc.platform.files, *presentmon, "cs2.exe", log, 5);
  EXPECT_EQ(missing.error(), no_frames);

  ASSERT_TRUE(pc.platform.control->act("process_start", {{"name", "cs2.exe"}, {"exe", R"(C:\Games\cs2.exe)"}}));
  // The profile's model of cs2.exe: 4.8 ms frames, a 14 ms one every 180; each run's mean strays
  // from it by the run-to-run spread (1.5 %), so the model shows in the mean of ten runs.
  double sum = 0.0;
  std::size_t count = 0;
  for (int run = 0; run < 10; ++run) {
    // The name is given as CS2.exe while the process is cs2.exe, so the case-blind match is
    // exercised.
    auto taken = capture_frames(runner, *pc.platform.files, *presentmon, "CS2.exe", log, 5);
    ASSERT_TRUE(taken) << taken.error();
    // The frame times of a 5-second capture add up to about 5000 ms.
    EXPECT_NEAR(std::accumulate(taken->begin(), taken->end(), 0.0), 5000.0, 20.0);
    sum += std::accumulate(taken->begin(), taken->end(), 0.0);
    count += taken->size();
  }
  // The model's mean frame is 4.8 + (14 − 4.8) / 180 ≈ 4.851 ms.
  EXPECT_NEAR(sum / static_cast<double>(count), 4.8 + (14.0 - 4.8) / 180, 0.1);
  auto frames = capture_frames(runner, *pc.platform.files, *presentmon, "CS2.exe", log, 5);
  ASSERT_TRUE(frames) << frames.error();

  // Written as PresentMon writes it: the mark, the --v1_metrics header, its row formats, CRLF.
  auto text = pc.platform.files->read_file(log).value();
  ASSERT_TRUE(text.starts_with(std::string(bom) + std::string(v1_header))) << text.substr(0, 300);
  const std::regex row(R"(cs2\.exe,\d+,0x[0-9A-F]{16},DXGI,0,0,0,\d+\.\d{14},\d+\.\d{14},\d+\.\d{14},1,)"
                       R"(Hardware: Independent Flip,\d+\.\d{14},\d+\.\d{14},\d+\.\d{14},\d+\.\d{14})");
  std::size_t rows = 0;
  // Starting after the header line, each pass takes one row and requires it to end in CR LF; rows
  // + 2 is its 1-based line number in the messages.
  for (std::size_t at = text.find('\n') + 1; at < text.size(); ++rows) {
    auto end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the last line ends too";
    ASSERT_EQ(text[end - 1], '\r') << "line " << rows + 2;
    auto line = text.substr(at, end - 1 - at);
    // Only the game's rows are held to PresentMon's number formats.
    if (line.starts_with("cs2.exe")) {
      EXPECT_TRUE(std::regex_match(line, row)) << line;
    }
    at = end + 1;
  }
  EXPECT_GT(rows, frames->size());
}

// The control surface hands the next capture a recorded log; the one after is the model's again.
TEST(CaptureOnSim, ReplaysARecordedLogOnce) {
  testing::SimFixture pc;
  HiddenRunner runner(*pc.platform.launcher);
  auto presentmon = locate_presentmon(*pc.platform.environment, *pc.platform.files).value();
  const std::string log = R"(C:\Users\Player\AppData\Roaming\fps-last.csv)";
  // Recorded by another PresentMon version: other columns, a game that is not running here.
  std::string recorded =
      "\xEF\xBB\xBF"
      "Application,ProcessID,SwapChainAddress,PresentRuntime,MsBetweenPresents\r\n";
  // Twelve rows of 10.5 to 21.5 ms, enough to pass the ten-frame minimum.
  for (int i = 0; i < 12; ++i) recorded += "Quake.exe,77,0x1,DXGI," + std::to_string(10 + i) + ".5\r\n";
  ASSERT_TRUE(pc.platform.control->act("presentmon_replay", {{"log", recorded}}));

  // The replay is read despite its other runtime column name and a game that is not running, with
  // quake.exe matching Quake.exe.
  auto replayed = capture_frames(runner, *pc.platform.files, presentmon, "quake.exe", log, 5);
  ASSERT_TRUE(replayed) << replayed.error();
  EXPECT_EQ(replayed->size(), 12u);
  EXPECT_EQ(replayed->back(), 21.5f);
  // The log file holds the recorded text byte for byte.
  EXPECT_EQ(pc.platform.files->read_file(log).value(), recorded);

  // The replay is used once; the next capture goes back to the model, where quake.exe is not
  // running.
  EXPECT_EQ(capture_frames(runner, *pc.platform.files, presentmon, "quake.exe", log, 5).error(), no_frames);
  // A log given as a number rather than text is refused with an error that names log.
  EXPECT_THAT(pc.platform.control->act("presentmon_replay", {{"log", 1}}).error(), ::testing::HasSubstr("log"));
}

}  // namespace
}  // namespace velocis
