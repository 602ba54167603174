#include "app/wire.h"

#include "base/text.h"

namespace velocis {

std::optional<WindowOp> find_window_op(std::string_view name) {
  for (const auto& op : window_ops)
    if (op.name == name) return op.op;
  return std::nullopt;
}

std::string unknown_window_op(std::string_view name) {
  return "unknown window operation `" + std::string(window_op_prefix) + std::string(name) + "`";
}

Json answer_envelope(Result<Json> result, std::optional<Json> id) {
  Json message = Json::object();
  if (id) message["id"] = std::move(*id);
  if (result)
    message["ok"] = std::move(*result);
  else
    message["err"] = decode_utf8_lossy(result.error());
  return message;
}

std::string wire_text(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace velocis
