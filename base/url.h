#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velocis {

struct HttpUrl {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"
};
Result<HttpUrl> parse_http_url(std::string_view url);
bool is_loopback_host(std::string_view host);

}  // namespace velocis
