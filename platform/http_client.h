#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velocis {

// What a server answered before the body.
struct HttpHead {
  std::uint32_t status = 0;
  std::optional<std::uint64_t> content_length;  // absent when the server does not say
};

// HTTP GET for the updater. Windows speaks HTTPS through WinHTTP with the system's certificate
// checks; the Linux build (sim and tests) speaks plain HTTP to loopback hosts only.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Calls on_head once, then on_chunk for each piece of the body as it arrives; an error from
  // on_chunk stops the transfer and is answered as it is. A status other than 200 is an error.
  virtual Result<void> get(std::string_view url, const std::function<void(const HttpHead&)>& on_head,
                           const std::function<Result<void>(std::string_view)>& on_chunk) = 0;
};

// The platform's client.
std::unique_ptr<HttpClient> make_http_client();

// Reads a whole body into memory, refusing more than `limit` bytes.
Result<std::string> http_get_text(HttpClient& client, std::string_view url, std::uint64_t limit);

}  // namespace velocis
