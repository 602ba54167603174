#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands.h"
#include "tests/support/app_fixture.h"

namespace velocis {
namespace {

// The named command's arguments, as its handler sees them.
Args args_of(std::string_view command, const Json& args) { return Args(*find_command(command), args); }

TEST(CommandArguments, MissingAndMistypedKeysHaveTheirTexts) {
  const Json args = {{"skip_restore", true}, {"seconds", -1}, {"label", "x"}};
  EXPECT_EQ(args_of("apply_tweaks", args).get("skipRestore", read_bool).error(),
            "command apply_tweaks missing required key skipRestore");
  EXPECT_EQ(args_of("fps_record", args).get("seconds", read_u32).error(),
            "invalid args `seconds` for command `fps_record`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(args_of("fps_record", args).get("label", read_bool).error(),
            "invalid args `label` for command `fps_record`: invalid type: string \"x\", expected a boolean");
  EXPECT_EQ(args_of("apply_tweaks", Json()).get("ids", read_bool).error(),
            "command apply_tweaks missing required key ids");
  EXPECT_EQ(args_of("fps_record", args).get("label", read_string).value(), "x");
  // A value built in code holds its integer signed; it reads the same as parsed text.
  EXPECT_EQ(args_of("fps_record", Json{{"seconds", 5}}).get("seconds", read_u32).value(), 5u);
  EXPECT_EQ(args_of("fps_record", Json{{"seconds", 5000000000}}).get("seconds", read_u32).error(),
            "invalid args `seconds` for command `fps_record`: invalid value: integer `5000000000`, expected u32");
}

TEST(CommandArguments, EnumerationsMatchTheirVariantNamesExactly) {
  constexpr std::array<std::string_view, 3> presets = {"Lite", "Balanced", "Max"};
  auto read_preset = [&](const Json& v) { return read_enum<int>(v, presets); };
  EXPECT_EQ(args_of("preset_ids", Json{{"preset", "Max"}}).get("preset", read_preset).value(), 2);
  EXPECT_EQ(args_of("preset_ids", Json{{"preset", "max"}}).get("preset", read_preset).error(),
            "invalid args `preset` for command `preset_ids`: unknown variant `max`, expected one of `Lite`, "
            "`Balanced`, `Max`");
}

// Every argument comes from the page, which any program of the user can drive: lists and texts
// past what any real use reaches are refused before anything reads them.
TEST(CommandArguments, ListsAndTextsHaveCaps) {
  auto strings = [](std::size_t n) { return Json(std::vector<std::string>(n, "x")); };
  auto error = [](const auto& read) { return read ? std::string("(taken)") : read.error(); };
  EXPECT_TRUE(args_of("apply_tweaks", Json{{"ids", strings(max_argument_list)}}).get("ids", read_string_list));
  EXPECT_EQ(error(args_of("apply_tweaks", Json{{"ids", strings(max_argument_list + 1)}}).get("ids", read_string_list)),
            "invalid args `ids` for command `apply_tweaks`: a list of 257 entries; at most 256 are taken");
  // Inside a record too.
  Json config = {{"enabled", true}, {"games", Json::array()}, {"close_apps", strings(300)}};
  EXPECT_EQ(
      error(args_of("boost_set", Json{{"config", config}}).get("config", [](const Json&) -> Result<int> { return 0; })),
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
    auto read = args_of("startup_set", Json{{"name", text}}).get("name", read_string);
    EXPECT_EQ(read.has_value(), taken) << text.size();
    if (!taken) {
      EXPECT_THAT(error(read), ::testing::StartsWith("invalid args `name` for command `startup_set`: a text of"));
    }
  }
  EXPECT_EQ(error(args_of("program_details", Json{{"commands", {std::string(max_argument_text + 1, 'a')}}})
                      .get("commands", read_string_list)),
            "invalid args `commands` for command `program_details`: a text of 32768 characters; at most 32767 are "
            "taken");
}

// Older pages leave an optional argument out or send null: both are none; anything else is read.
TEST(CommandArguments, AnOptionalOneAbsentOrNullIsNone) {
  auto series = [](const Json& args) { return args_of("fps_delete", args).optional("series", read_bool); };
  EXPECT_EQ(series(Json{{"id", 1}}).value(), std::nullopt);
  EXPECT_EQ(series(Json{{"series", nullptr}}).value(), std::nullopt);
  EXPECT_EQ(series(Json()).value(), std::nullopt);
  EXPECT_EQ(series(Json{{"series", true}}).value(), true);
  EXPECT_EQ(series(Json{{"series", 1}}).error(),
            "invalid args `series` for command `fps_delete`: invalid type: integer `1`, expected a boolean");
  // A required one sent as null is read, and named as the wrong type.
  EXPECT_THAT(args_of("fps_delete", Json{{"id", nullptr}}).get("id", read_u64).error(),
              ::testing::StartsWith("invalid args `id` for command `fps_delete`: invalid type: null"));
}

// A handler reads only what its row declares, as declared: the table is what the page's contract
// test compares, so a key read past it would go unchecked.
TEST(CommandArguments, AKeyTheTableDoesNotDeclareSoFailsTheCall) {
  const Argument table[] = {{"id", "u64"}, {"series", "bool", Presence::Optional}};
  const auto reads = [&table](Handler read) { return Command{"reads", Runs::Main, read, table}; };
  AppState state;
  const Json args = {{"id", 1}, {"series", true}, {"idz", 1}};
  const Command rows[] = {
      reads([](AppState&, const Args& a) -> Result<Json> { return Json(TRY(a.get("id", read_u64))); }),
      reads([](AppState&, const Args& a) -> Result<Json> { return Json(TRY(a.get("idz", read_u64))); }),
      reads([](AppState&, const Args& a) -> Result<Json> { return Json(*TRY(a.optional("id", read_u64))); }),
      reads([](AppState&, const Args& a) -> Result<Json> { return Json(TRY(a.get("series", read_bool))); }),
  };
  EXPECT_EQ(run_command(rows[0], state, args).value(), 1);
  EXPECT_EQ(run_command(rows[1], state, args).error(),
            "command reads failed: its handler reads `idz` as required, which its argument table does not declare");
  EXPECT_EQ(run_command(rows[2], state, args).error(),
            "command reads failed: its handler reads `id` as optional, which its argument table does not declare");
  EXPECT_EQ(run_command(rows[3], state, args).error(),
            "command reads failed: its handler reads `series` as required, which its argument table does not "
            "declare");
}

// Every row against its handler: called with nothing, each command that takes a required argument
// asks first for the first its table declares, and none reads a key outside its table.
TEST(CommandArguments, EachHandlerAsksForItsTablesFirstRequiredKey) {
  AppState state;
  for (const Command& command : all_commands()) {
    auto first = std::ranges::find(command.args, Presence::Required, &Argument::presence);
    if (first == command.args.end()) continue;
    EXPECT_EQ(run_command(command, state, Json::object()).error(),
              "command " + std::string(command.name) + " missing required key " + std::string(first->key));
  }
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
                             [](AppState&, const Args&) -> Result<Json> { throw std::runtime_error("disk on fire"); }};
  const Command throws_other{"throws_other", Runs::Background,
                             [](AppState&, const Args&) -> Result<Json> { throw 42; }};
  EXPECT_EQ(run_command(throws_error, state, Json::object()).error(), "command throws_error failed: disk on fire");
  EXPECT_EQ(run_command(throws_other, state, Json::object()).error(), "command throws_other failed");
}

}  // namespace
}  // namespace velocis
