#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/os_error.h"

namespace velocis {
namespace {

TEST(OsError, NotFoundIsTheFileOrAFolderOnTheWay) {
  struct Case {
    std::uint32_t code;
    bool not_found;
  };
  const Case cases[] = {
      {win_error::file_not_found, true}, {win_error::path_not_found, true},   {win_error::access_denied, false},
      {win_error::invalid_name, false},  {win_error::no_desktop_user, false}, {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_not_found(OsError{c.code}), c.not_found) << c.code;
}

TEST(OsError, FailGivesTheSystemMessageAsTheErrorText) {
  Result<int> failed = fail(OsError{win_error::access_denied});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), os_error_text(win_error::access_denied));
  EXPECT_THAT(failed.error(), ::testing::EndsWith("(os error 5)"));
}

// A buffer call as Windows makes them: `text` written when it fits with its null, else the
// capacity needed (null counted), or with `truncates` only the capacity back, as
// GetModuleFileNameW does. Records the capacities it was offered.
struct FakeBufferCall {
  std::string text;
  bool truncates = false;
  std::vector<std::uint32_t> offered;

  std::uint32_t operator()(char* data, std::uint32_t capacity) {
    offered.push_back(capacity);
    auto needed = static_cast<std::uint32_t>(text.size() + 1);
    if (needed > capacity) return truncates ? capacity : needed;
    text.copy(data, text.size());
    return static_cast<std::uint32_t>(text.size());
  }
};

TEST(OsError, GrowUntilFitsFollowsEachCallsWayOfSayingTheSize) {
  struct Case {
    std::size_t length;
    bool truncates;
    std::vector<std::uint32_t> offered;
  };
  const Case cases[] = {
      {7, false, {8}},         // exactly fills the buffer with its null
      {8, false, {8, 9}},      // one short: the size asked for, then it fits
      {100, false, {8, 101}},  // GetFullPathNameW, GetWindowsDirectoryW: the needed size
      {7, true, {8}},          // GetModuleFileNameW: fits
      {8, true, {8, 16}},      // truncated: doubled
      {100, true, {8, 16, 32, 64, 128}},
  };
  for (const auto& c : cases) {
    FakeBufferCall call{std::string(c.length, 'x'), c.truncates, {}};
    auto got = grow_until_fits<char>(std::ref(call), [] { return 0u; }, 8);
    ASSERT_TRUE(got) << c.length;
    EXPECT_EQ(*got, call.text);
    EXPECT_EQ(call.offered, c.offered) << c.length << (c.truncates ? " truncating" : "");
  }
}

TEST(OsError, GrowUntilFitsFailsWithTheCallsErrorOrPastTheLimit) {
  auto failed =
      grow_until_fits<wchar_t>([](wchar_t*, std::uint32_t) { return 0u; }, [] { return win_error::access_denied; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, win_error::access_denied);

  FakeBufferCall endless{std::string(100, 'x'), true, {}};
  auto too_long = grow_until_fits<char>(std::ref(endless), [] { return 0u; }, 8, 64);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().code, win_error::filename_too_long);
  EXPECT_EQ(endless.offered, (std::vector<std::uint32_t>{8, 16, 32, 64}));

  FakeBufferCall needs_more{std::string(64, 'x'), false, {}};
  auto over = grow_until_fits<char>(std::ref(needs_more), [] { return 0u; }, 8, 64);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, win_error::filename_too_long);
}

}  // namespace
}  // namespace velocis
