// Faults over the whole apply/revert path: for a PC drawn from a seed, every registry write,
// snapshot write, rename and step of an apply of the Max preset and of a revert_all fails (or
// the process dies there) in turn. A fresh start then either refuses a damaged file and leaves
// it as it was, or holds priors equal to what stood before; reverting them gives back the
// registry byte for byte and the power plans as they were; and a prior planted in the file
// under a real tweak id is refused over the record of HKLM priors that the fault left.
//
// Every fault point on the first VELOCIS_FAULT_FULL_SEEDS PCs (default 1), one drawn point on
// each of the others up to VELOCIS_FAULT_SEEDS (default 100): a few hundred runs in all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "base/paths.h"
#include "engine/power.h"
#include "engine/tweaks.h"
#include "tests/support/fakes/faults.h"
#include "tests/support/fakes/files.h"
#include "tests/support/fakes/powercfg.h"
#include "tests/support/fakes/registry.h"
#include "tests/support/fakes/runner.h"

namespace velocis {
namespace {

using fakes::FakeFiles;
using fakes::FakeRegistry;
using Call = std::vector<std::string>;

constexpr std::string_view snapshots_path = R"(C:\Users\Player\AppData\Roaming\com.velocis.optimizer\snapshots.json)";
constexpr std::string_view balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";

enum class Fault { RegistryWrite, FileWrite, Rename, Crash };
constexpr std::array<Fault, 4> fault_kinds = {Fault::RegistryWrite, Fault::FileWrite, Fault::Rename, Fault::Crash};
constexpr std::array<std::string_view, 4> fault_names = {"registry write", "snapshot write", "rename", "crash"};

using fakes::Crash;
using fakes::FakePowercfg;
using fakes::Step;

// Counts every operation of the PC; the planned one fails, or throws Crash to stand for the end
// of the process.
struct Faults {
  std::optional<Fault> kind;
  std::size_t at = 0;
  std::map<Fault, std::size_t> counts;

  bool fails(Fault op) {
    ++counts[Fault::Crash];
    if (kind == Fault::Crash && counts[Fault::Crash] == at) throw Crash{};
    if (op == Fault::Crash) return false;  // a step that only a crash can hit
    return ++counts[op] == at && kind == op;
  }
  void clear() { kind.reset(); }
  // The hook of the PC's registry and disk: each step counts, the planned one fails.
  fakes::StepHook hook() {
    return [this](Step step) -> std::optional<std::uint32_t> {
      switch (step) {
        case Step::RegistryWrite:
          if (fails(Fault::RegistryWrite)) return win_error::access_denied;
          break;
        case Step::FileWrite:
          if (fails(Fault::FileWrite)) return 112;  // ERROR_DISK_FULL
          break;
        case Step::Rename:
          if (fails(Fault::Rename)) return win_error::access_denied;
          break;
        case Step::CreateDirectories: fails(Fault::Crash); break;
      }
      return std::nullopt;
    };
  }
};

struct Place {
  Hive hive;
  std::string path, name;
  auto operator<=>(const Place&) const = default;
};

std::vector<Place> places_of(std::span<const std::string> ids) {
  std::set<Place> seen;
  std::vector<Place> places;
  for (const auto& tweak : tweak_catalog()) {
    if (std::find(ids.begin(), ids.end(), tweak.id) == ids.end()) continue;
    if (auto* registry = std::get_if<TweakAction::Registry>(&tweak.action.data))
      for (const auto& write : registry->writes)
        if (Place place{write.hive, write.path, ascii_lower(write.name)}; seen.insert(place).second)
          places.push_back(place);
  }
  return places;
}

// One PC: the priors drawn from the seed in every form the engine keeps byte for byte.
struct Pc {
  Faults faults;
  fakes::FakeFiles files;
  fakes::SteppedFiles disk{files, faults.hook()};
  std::shared_ptr<fakes::FakeRegistry> raw = std::make_shared<fakes::FakeRegistry>();
  fakes::SteppedRegistry stepped{*raw, faults.hook()};
  std::shared_ptr<SystemRegistryAccess> registry = std::make_shared<SystemRegistryAccess>(stepped);
  FakePowercfg power;
  std::shared_ptr<fakes::ScriptedRunner> runner =
      std::make_shared<fakes::ScriptedRunner>([this](std::string_view program, const Call& args) {
        faults.fails(Fault::Crash);
        return power(program, args);
      });

  Pc(std::uint32_t seed, std::span<const Place> places) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (const auto& place : places) {
      RawValue value;
      switch (pick(5)) {
        case 0: continue;  // absent
        case 1: value = encode_raw_value(RegValue::Dword{static_cast<std::uint32_t>(random())}); break;
        case 2: {
          static const std::vector<std::string> pieces = {"a", "Z", "0",  " ",  "\"",    "\\",
                                                          "é", "ø", "中", "😀", "%PATH%"};
          std::string text;
          for (int n = pick(6); n > 0; --n)
            text += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
          value = encode_raw_value(RegValue::Str{text});
          break;
        }
        case 3: {
          RegValue::Binary bytes;
          for (int n = pick(9); n > 0; --n) bytes.bytes.push_back(static_cast<std::uint8_t>(random()));
          value = encode_raw_value(bytes);
          break;
        }
        default: value = encode_raw_value(RegValue::Dword{static_cast<std::uint32_t>(pick(3))}); break;
      }
      raw->set(place.hive, place.path, place.name, value);
    }
    if (pick(4) == 0) power.plans.erase(std::string(high_performance_guid));  // hidden: a copy is made
  }

  using Raw = std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
  std::vector<Raw> read(std::span<const Place> places) const {
    std::vector<Raw> values;
    for (const auto& place : places) {
      auto value = raw->get(place.hive, place.path, place.name);
      values.push_back(value ? Raw({value->type, value->data}) : std::nullopt);
    }
    return values;
  }
  Result<SnapshotStore> start() { return load_snapshot_store(disk, std::string(snapshots_path), registry, runner); }
  std::optional<std::string> file() {
    auto text = disk.read_file(snapshots_path);
    return text ? std::optional(*text) : std::nullopt;
  }
};

struct Tally {
  std::size_t fault_points = 0;  // distinct (phase, kind, index) over all seeds
  std::size_t runs = 0;
  std::size_t refused = 0;
  std::size_t plans_left = 0;  // fresh starts after a crash that left an unused copy of a plan
};

// Whatever a fault left on disk, a prior planted under a real tweak id is refused: each entry
// with HKLM priors, those turned into a text, reverts nothing over the record as it was left.
void check_planted_refused(Pc& pc, const std::vector<Entry>& entries, const std::string& where) {
  const auto record_path = join_path(velocis::testing::fake_admin_folder(hklm_record_folder), hklm_record_file);
  for (const auto& entry : entries) {
    Entry planted = entry;
    auto* prior = std::get_if<Prior::Registry>(&planted.prior.data);
    if (prior == nullptr) continue;
    bool hklm = false;
    for (auto& change : prior->changes)
      if (change.hive == Hive::Hklm) {
        change.value = RegValue::Str{"planted text"};
        hklm = true;
      }
    if (!hklm) continue;
    fakes::FakeFiles disk;
    if (auto record = pc.files.text(record_path)) disk.put(record_path, *record);
    disk.put(snapshots_path, to_indented(snapshots_to_json(std::vector{planted})));
    auto registry = std::make_shared<fakes::FakeRegistryAccess>();
    Guarded<SnapshotStore> store(load_snapshot_store(disk, std::string(snapshots_path), registry, pc.runner).value());
    EXPECT_FALSE(revert_tweak(store, entry.tweak_id)) << where << ": planted prior of " << entry.tweak_id;
    EXPECT_TRUE(registry->writes.empty()) << where << ": planted prior of " << entry.tweak_id;
  }
}

// The fresh start after a fault: the priors on disk are the PC's original values, and
// reverting them all restores the PC.
void check_restart(Pc& pc, std::span<const Place> places, const std::vector<Pc::Raw>& original,
                   const FakePowercfg& original_power, bool crashed, const std::string& where, Tally& tally) {
  pc.faults.clear();
  auto before = pc.file();
  auto store = pc.start();
  if (!store) {
    ++tally.refused;
    EXPECT_EQ(pc.file(), before) << where << ": a refused file is left as it was";
    return;
  }
  std::map<Place, Pc::Raw> originals;
  for (std::size_t k = 0; k < places.size(); ++k) originals[places[k]] = original[k];
  for (const auto& entry : store->snapshots) {
    auto* prior = std::get_if<Prior::Registry>(&entry.prior.data);
    if (prior == nullptr) {
      EXPECT_EQ(std::get<Prior::PowerPlan>(entry.prior.data).previous_guid, original_power.active) << where;
      continue;
    }
    for (const auto& change : prior->changes) {
      auto it = originals.find({change.hive, change.path, ascii_lower(change.name)});
      ASSERT_NE(it, originals.end()) << where;
      auto stood = it->second ? decode_raw_value({it->second->first, it->second->second}).value().value() : RegValue{};
      EXPECT_EQ(change.value, stood) << where << ": prior of " << entry.tweak_id << " " << change.name;
    }
  }
  check_planted_refused(pc, store->snapshots, where);
  Guarded<SnapshotStore> guarded(std::move(*store));
  auto reverted = revert_all(guarded);
  ASSERT_TRUE(reverted) << where << ": " << reverted.error();
  EXPECT_TRUE(guarded.lock()->snapshots.empty()) << where;
  EXPECT_EQ(pc.read(places), original) << where << ": registry not byte-exact";
  EXPECT_EQ(pc.power.active, original_power.active) << where;
  // A crash between making a copy of a plan and saving its GUID leaves that copy, unused.
  std::set<std::string> left;
  std::set_difference(pc.power.plans.begin(), pc.power.plans.end(), original_power.plans.begin(),
                      original_power.plans.end(), std::inserter(left, left.begin()));
  EXPECT_TRUE(std::includes(pc.power.plans.begin(), pc.power.plans.end(), original_power.plans.begin(),
                            original_power.plans.end()))
      << where << ": a plan of the PC was deleted";
  if (!left.empty()) {
    EXPECT_TRUE(crashed) << where << ": power plans left behind";
    EXPECT_FALSE(left.contains(pc.power.active)) << where;
    ++tally.plans_left;
  }
}

// After a fault the process lives on: every tweak it counts as applied has its record on disk,
// and the next apply (the fault gone) applies the rest and leaves memory and disk alike.
void check_next_apply(Pc& pc, SnapshotStore& store, std::span<const std::string> ids, const std::string& where) {
  pc.faults.clear();
  auto on_disk = [&] {
    auto text = pc.file();
    return text ? read_snapshots(parse_json(*text).value()).value() : std::vector<Entry>{};
  };
  auto saved = on_disk();
  for (const auto& row : list_tweaks(store)) {
    if (!row.applied) continue;
    EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const Entry& e) { return e.tweak_id == row.tweak.id; }))
        << where << ": " << row.tweak.id << " counts as applied without its record on disk";
  }
  auto next = apply_walk(store, ids);
  EXPECT_TRUE(next.failed.empty()) << where << ": " << (next.failed.empty() ? "" : next.failed[0].second);
  EXPECT_EQ(on_disk(), store.snapshots) << where;
}

std::size_t setting(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? static_cast<std::size_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(FaultInjection, EveryFaultPointOfAnApplyAndARevertAllLeavesAnUndoablePc) {
  Tally tally;
  const std::size_t seeds = setting("VELOCIS_FAULT_SEEDS", 100);
  const std::size_t full_seeds = setting("VELOCIS_FAULT_FULL_SEEDS", 1);
  std::set<std::tuple<int, int, std::size_t>> distinct;
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    auto ids = preset_ids(Preset::Max, static_cast<PcClass>(seed % 3));
    auto places = places_of(ids);

    // Operation counts of a clean apply and of a clean revert_all on this PC.
    Pc clean(seed, places);
    auto first = clean.start().value();
    ASSERT_TRUE(apply_walk(first, ids).failed.empty()) << "seed " << seed;
    auto apply_counts = clean.faults.counts;
    clean.faults.counts.clear();
    Guarded<SnapshotStore> applied(clean.start().value());
    ASSERT_TRUE(revert_all(applied)) << "seed " << seed;
    auto revert_counts = clean.faults.counts;

    // The points of this PC: all of them, or one drawn from all.
    std::vector<std::tuple<int, Fault, std::size_t>> points;
    for (int phase = 0; phase < 2; ++phase)
      for (auto kind : fault_kinds) {
        const auto& counts = phase == 0 ? apply_counts : revert_counts;
        for (std::size_t at = 1; at <= (counts.contains(kind) ? counts.at(kind) : 0); ++at)
          points.push_back({phase, kind, at});
      }
    if (seed > full_seeds) points = {points[std::mt19937(seed)() % points.size()]};
    for (const auto& [phase, kind, at] : points) {
      Pc pc(seed, places);
      const auto original = pc.read(places);
      const FakePowercfg original_power = pc.power;
      if (phase == 1) {
        auto store = pc.start().value();
        ASSERT_TRUE(apply_walk(store, ids).failed.empty());
        pc.faults.counts.clear();
      }
      auto store = pc.start().value();
      pc.faults.counts.clear();
      pc.faults.kind = kind;
      pc.faults.at = at;
      bool crashed = false;
      try {
        if (phase == 0) {
          apply_walk(store, ids);
        } else {
          Guarded<SnapshotStore> guarded(std::move(store));
          (void)revert_all(guarded);
        }
      } catch (const Crash&) {
        crashed = true;
      }
      std::string where = std::string(phase == 0 ? "apply" : "revert_all") + ", " +
                          std::string(fault_names[static_cast<std::size_t>(kind)]) + " " + std::to_string(at) +
                          ", seed " + std::to_string(seed);
      if (phase == 0 && !crashed) check_next_apply(pc, store, ids, where);
      check_restart(pc, places, original, original_power, crashed, where, tally);
      ++tally.runs;
      distinct.insert({phase, static_cast<int>(kind), at});
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  tally.fault_points = distinct.size();
  std::printf("fault injection: %zu seeds, %zu fault points, %zu runs, %zu refused starts, %zu unused plan copies\n",
              seeds, tally.fault_points, tally.runs, tally.refused, tally.plans_left);
  RecordProperty("fault_points", static_cast<int>(tally.fault_points));
  RecordProperty("runs", static_cast<int>(tally.runs));
  EXPECT_GT(tally.fault_points, 0u);
}

}  // namespace
}  // namespace velocis
