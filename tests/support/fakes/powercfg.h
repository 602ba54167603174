// powercfg.exe as a script for ScriptedRunner: plans by GUID, the active one, copies made on
// request, answers and exit codes shaped like Windows'. Starts with Balanced active and High
// performance present.
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/power.h"
#include "engine/runner.h"

namespace velocis::fakes {

inline constexpr std::string_view balanced_guid = "381b4222-f694-41f0-9685-ff5bb260df2e";
// The GUID the first copy gets; later copies count on in the last group.
inline constexpr std::string_view first_copy_guid = "5e0a7f11-2b3c-4d5e-8f90-a1b2c3d4e5f6";

struct FakePowercfg {
  std::string active{balanced_guid};
  std::set<std::string> plans{std::string(balanced_guid), std::string(high_performance_guid)};  // lower case
  std::vector<std::vector<std::string>> refuse;  // calls, by their first arguments, that exit 1
  std::string active_output;                     // printed by /getactivescheme instead of the active plan's line
  std::string duplicate_output;                  // printed by -duplicatescheme instead of the new copy's line
  std::vector<std::string> deleted;              // every plan /delete was asked for
  int copies = 0;

  Result<RunOutput> operator()(std::string_view, const std::vector<std::string>& args) {
    plans.insert(ascii_lower(active));  // the active plan always exists
    for (const auto& call : refuse)
      if (call.size() <= args.size() && std::equal(call.begin(), call.end(), args.begin()))
        return RunOutput{"", "Unable to perform operation.\r\n", 1};
    if (args.empty()) return invalid();
    if (args[0] == "/getactivescheme")
      return RunOutput{active_output.empty() ? "Power Scheme GUID: " + active + "  (Balanced)\r\n" : active_output, "",
                       0};
    if (args[0] == "/setactive" && args.size() == 2) {
      if (!plans.contains(ascii_lower(args[1])))
        return RunOutput{"", "The power scheme, subgroup or setting specified does not exist.\r\n", 1};
      active = args[1];
      return RunOutput{};
    }
    if (args[0] == "-duplicatescheme" && args.size() == 2) {
      std::string output = duplicate_output;
      if (output.empty()) output = "Power Scheme GUID: " + copy_guid(++copies) + "  (Copy)\r\n";
      if (auto guid = find_scheme_guid(output)) plans.insert(*guid);
      return RunOutput{output, "", 0};
    }
    if (args[0] == "/delete" && args.size() == 2) {
      deleted.push_back(args[1]);
      if (ascii_lower(args[1]) == ascii_lower(active) || plans.erase(ascii_lower(args[1])) == 0)
        return RunOutput{"", "The power scheme, subgroup or setting specified does not exist.\r\n", 1};
      return RunOutput{};
    }
    if (args[0] == "/list") {
      std::string list = "Existing Power Schemes (* Active)\r\n-----------------------------------\r\n";
      for (const auto& plan : plans)
        list += "Power Scheme GUID: " + plan + (plan == ascii_lower(active) ? "  *" : "") + "\r\n";
      return RunOutput{list, "", 0};
    }
    return invalid();
  }

  static std::string copy_guid(int n) {
    if (n == 1) return std::string(first_copy_guid);
    char guid[37];
    std::snprintf(guid, sizeof guid, "5e0a7f11-2b3c-4d5e-8f90-%012d", n);
    return guid;
  }

 private:
  static RunOutput invalid() { return RunOutput{"", "Invalid Parameters -- try \"/?\" for help\r\n", 1}; }
};

}  // namespace velocis::fakes
