#pragma once

#include <array>
#include <string_view>

namespace velocis {

enum class TweakCategory { Fps, Power, Background, Privacy, Visuals, Network, Storage };
enum class Risk { Low, Medium };
enum class PcClass { Low, Mid, High };
enum class Preset { Lite, Balanced, Max };

inline constexpr std::array<std::string_view, 7> tweak_category_names = {"Fps",      "Power",   "Background", "Privacy",
                                                                         "Visuals",  "Network", "Storage"};
inline constexpr std::array<std::string_view, 2> risk_names = {"Low", "Medium"};
inline constexpr std::array<std::string_view, 3> pc_class_names = {"Low", "Mid", "High"};
inline constexpr std::array<std::string_view, 3> preset_names = {"Lite", "Balanced", "Max"};

}  // namespace velocis
