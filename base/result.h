#pragma once

#include <expected>
#include <string>
#include <utility>

namespace velocis {

// Every operation yields its value or an error text that the page shows as it is.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace velocis

// Propagates an error early, for every expected type (Result, OsResult, void or not):
// `auto v = TRY(step());`, `TRY(void_step());`
#define TRY(expr)                                                             \
  ({                                                                          \
    auto&& try_result_ = (expr);                                              \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                           \
  })
