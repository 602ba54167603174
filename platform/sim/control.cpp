#include "engine/text.h"
#include "platform/sim/sim.h"

namespace velocis::sim {

namespace {

// The world's hand on the simulated PC. Each action names what it changes; tests and demos
// use these instead of reaching into the state files.
class SimWorld final : public SimControl {
 public:
  explicit SimWorld(std::shared_ptr<SimPc> pc) : pc_(std::move(pc)) {}

  Result<Json> act(std::string_view action, const Json& args) override {
    if (action == "set_elevated") {
      auto value = TRY(read_field(args, "elevated", read_bool));
      pc_->change("machine", [&](Json& m) { m["elevated"] = value; });
      return Json();
    }
    if (action == "fail") {
      // {"operation": "registry.set", "target": "GameBar", "code": 5}
      Json fault = {{"operation", TRY(read_field(args, "operation", read_string))},
                    {"target", args.value("target", "")},
                    {"code", args.value("code", 5u)}};
      pc_->change("faults", [&](Json& f) { f["active"].push_back(fault); });
      return Json();
    }
    if (action == "clear_faults") {
      pc_->change("faults", [](Json& f) { f["active"] = Json::array(); });
      return Json();
    }
    if (action == "start_process") {
      auto name = TRY(read_field(args, "name", read_string));
      return pc_->change("processes", [&](Json& section) {
        auto pid = section.value("next_pid", 5000u);
        section["next_pid"] = pid + 4;
        Json entry = {{"pid", pid}, {"name", name}};
        if (args.contains("exe")) entry["exe"] = args["exe"];
        section["list"].push_back(entry);
        return Json(pid);
      });
    }
    if (action == "end_process") {
      // By pid, or every process of a name (ASCII case ignored).
      return pc_->change("processes", [&](Json& section) {
        Json& list = section["list"];
        std::size_t ended = 0;
        for (auto it = list.begin(); it != list.end();) {
          bool match = args.contains("pid") ? it->value("pid", 0u) == args.value("pid", 0u)
                                            : ascii_lower(it->value("name", "")) == ascii_lower(args.value("name", ""));
          if (match) {
            it = list.erase(it);
            ++ended;
          } else {
            ++it;
          }
        }
        return Json(ended);
      });
    }
    if (action == "get_section") {
      auto name = TRY(read_field(args, "section", read_string));
      return pc_->read(name, [](const Json& s) { return s; });
    }
    return fail("unknown sim action " + std::string(action));
  }

 private:
  std::shared_ptr<SimPc> pc_;
};

}  // namespace

std::unique_ptr<SimControl> make_control(std::shared_ptr<SimPc> pc) {
  return std::make_unique<SimWorld>(std::move(pc));
}

}  // namespace velocis::sim
