#include <stdexcept>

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
