#pragma once

// The fixed table of tweaks (catalog.cpp), generated once from the product's tables and kept
// by hand as a table; each row says what applying it changes and the smallest preset it is in.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"
#include "engine/registry.h"

namespace velocis {

enum class TweakCategory { Fps, Power, Background, Privacy, Visuals, Network, Storage };
enum class Risk { Low, Medium };
enum class PcClass { Low, Mid, High };
enum class Preset { Lite, Balanced, Max };

inline constexpr std::array<std::string_view, 7> tweak_category_names = {"Fps",     "Power",   "Background", "Privacy",
                                                                         "Visuals", "Network", "Storage"};
inline constexpr std::array<std::string_view, 2> risk_names = {"Low", "Medium"};
inline constexpr std::array<std::string_view, 3> pc_class_names = {"Low", "Mid", "High"};
inline constexpr std::array<std::string_view, 3> preset_names = {"Lite", "Balanced", "Max"};

// What applying a tweak changes.
struct TweakAction {
  struct Registry {
    std::vector<RegChange> writes;  // applied in this order; never empty
  };
  struct PowerPlan {
    bool ultimate = false;  // false: High performance; true: a copy of Ultimate Performance
  };
  std::variant<Registry, PowerPlan> data;
};

struct Tweak {
  std::string id;
  std::string name_en;
  std::string name_ur;
  std::string desc_en;
  std::string desc_ur;
  TweakCategory category = TweakCategory::Fps;
  Risk risk = Risk::Low;
  bool needs_restart = false;
  std::vector<PcClass> recommended_for;  // Low, Mid, High order; may be empty
  std::optional<Preset> preset;          // the smallest preset that includes it
  TweakAction action;
};

// The tweaks in catalogue order, a new list on every call.
std::vector<Tweak> tweak_catalog();

// Ids of the tweaks of that preset (or a smaller one) recommended for the class, in catalogue order.
std::vector<std::string> preset_tweak_ids(Preset preset, PcClass pc_class);

}  // namespace velocis
