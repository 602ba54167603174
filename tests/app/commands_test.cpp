#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "tests/support/app_fixture.h"

namespace velocis {
namespace {

TEST(CommandArguments, MissingAndMistypedKeysHaveTheirTexts) {
  const Json args = {{"skip_restore", true}, {"seconds", -1}, {"label", "x"}};
  EXPECT_EQ(arg(args, "apply_tweaks", "skipRestore", read_bool).error(),
            "command apply_tweaks missing required key skipRestore");
  EXPECT_EQ(arg(args, "fps_record", "seconds", read_u32).error(),
            "invalid args `seconds` for command `fps_record`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(arg(args, "fps_record", "label", read_bool).error(),
            "invalid args `label` for command `fps_record`: invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(arg(Json(), "apply_tweaks", "ids", read_bool).error(), "command apply_tweaks missing required key ids");
  EXPECT_EQ(arg(args, "fps_record", "label", read_string).value(), "x");
  // A value built in code holds its integer signed; it reads the same as parsed text.
  EXPECT_EQ(arg(Json{{"seconds", 5}}, "fps_record", "seconds", read_u32).value(), 5u);
  EXPECT_EQ(arg(Json{{"seconds", 5000000000}}, "fps_record", "seconds", read_u32).error(),
            "invalid args `seconds` for command `fps_record`: invalid value: integer `5000000000`, expected u32");
}

TEST(CommandArguments, EnumerationsMatchTheirVariantNamesExactly) {
  constexpr std::array<std::string_view, 3> presets = {"Lite", "Balanced", "Max"};
  auto read_preset = [&](const Json& v) { return read_enum<int>(v, presets); };
  EXPECT_EQ(arg(Json{{"preset", "Max"}}, "preset_ids", "preset", read_preset).value(), 2);
  EXPECT_EQ(arg(Json{{"preset", "max"}}, "preset_ids", "preset", read_preset).error(),
            "invalid args `preset` for command `preset_ids`: unknown variant `max`, expected one of `Lite`, "
            "`Balanced`, `Max`");
}

// Every argument comes from the page, which any program of the user can drive: lists and texts
// past what any real use reaches are refused before anything reads them.
TEST(CommandArguments, ListsAndTextsHaveCaps) {
  auto strings = [](std::size_t n) { return Json(std::vector<std::string>(n, "x")); };
  auto error = [](const auto& read) { return read ? std::string("(taken)") : read.error(); };
  EXPECT_TRUE(arg(Json{{"ids", strings(max_argument_list)}}, "apply_tweaks", "ids", read_string_list));
  EXPECT_EQ(error(arg(Json{{"ids", strings(max_argument_list + 1)}}, "apply_tweaks", "ids", read_string_list)),
            "invalid args `ids` for command `apply_tweaks`: a list of 257 entries; at most 256 are taken");
  // Inside a record too.
  Json config = {{"enabled", true}, {"games", Json::array()}, {"close_apps", strings(300)}};
  EXPECT_EQ(error(arg(Json{{"config", config}}, "boost_set", "config", [](const Json&) -> Result<int> { return 0; })),
            "invalid args `config` for command `boost_set`: a list of 300 entries; at most 256 are taken");
  // Texts are counted as Windows counts them, in UTF-16 units: 𝄞 is two.
  const std::pair<std::string, bool> texts[] = {
      {std::string(max_argument_text, 'a'), true},
      {std::string(max_argument_text + 1, 'a'), false},
      {std::string(max_argument_text - 1, 'a') + "é", true},
      {std::string(max_argument_text - 1, 'a') + "𝄞", false},
      {std::string(4 << 20, 'a'), false},
  };
  for (const auto& [text, taken] : texts) {
    auto read = arg(Json{{"name", text}}, "startup_set", "name", read_string);
    EXPECT_EQ(read.has_value(), taken) << text.size();
    if (!taken) {
      EXPECT_THAT(error(read), ::testing::StartsWith("invalid args `name` for command `startup_set`: a text of"));
    }
  }
  EXPECT_EQ(error(arg(Json{{"commands", {std::string(max_argument_text + 1, 'a')}}}, "program_details", "commands",
                      read_string_list)),
            "invalid args `commands` for command `program_details`: a text of 32768 characters; at most 32767 are "
            "taken");
}

// The table itself (each command once, on its thread) is checked against the page's
// declarations by ui/src/commands.test.ts through velocis-dev --contract.
TEST(Dispatch, NamesAnUnknownCommand) {
  AppState state;
  EXPECT_EQ(testing::call_command(state, "nope").error(), "unknown command `nope`");
  EXPECT_EQ(find_command("IS_ADMIN"), nullptr);  // names match exactly
  EXPECT_NE(find_command("is_admin"), nullptr);
}

TEST(Dispatch, ReportsAnAbnormalEndAsTheCallsError) {
  AppState state;
  const Command throws_error{"throws_error", Runs::Main,
                             [](AppState&, const Json&) -> Result<Json> { throw std::runtime_error("disk on fire"); }};
  const Command throws_other{"throws_other", Runs::Background,
                             [](AppState&, const Json&) -> Result<Json> { throw 42; }};
  EXPECT_EQ(run_command(throws_error, state, Json::object()).error(), "command throws_error failed: disk on fire");
  EXPECT_EQ(run_command(throws_other, state, Json::object()).error(), "command throws_other failed");
}

}  // namespace
}  // namespace velocis
