/*
 * Parses an http or https URL into scheme, host, port and request target, and recognises loopback
 * hosts. parse_http_url first splits at "://". It then cuts the authority at the first "/", "?" or
 * "#", and splits host from port, with bracketed IPv6 hosts handled apart. Each rejection returns
 * a short error text through fail.
 */
#include "base/url.h"

#include <charconv>

#include "base/text.h"

namespace velocis {

namespace {

bool parse_number(std::string_view text, std::uint64_t& out) {
  // Empty text and leading zeros are refused. Signs, trailing characters and uint64 overflow fail
  // because from_chars must succeed and consume every byte.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<HttpUrl> parse_http_url(std::string_view url) {
  HttpUrl out;
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return fail("no scheme");
  out.scheme = ascii_lower(url.substr(0, colon));
  if (out.scheme != "http" && out.scheme != "https") return fail("unsupported scheme \"" + out.scheme + "\"");
  auto rest = url.substr(colon + 3);
  auto slash = rest.find_first_of("/?#");
  auto authority = rest.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (auto hash = out.target.find('#'); hash != std::string::npos) out.target.resize(hash);
  if (out.target.empty() || out.target[0] != '/') out.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos) return fail("user information is not allowed");
  std::string_view port;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address");
    out.host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) return fail("bad port");
    if (!after.empty()) port = after.substr(1);
  } else {
    // The last colon splits off the port. With no colon, npos makes substr take the whole
    // authority as host.
    auto at = authority.rfind(':');
    out.host = authority.substr(0, at);
    if (at != std::string_view::npos) port = authority.substr(at + 1);
  }
  if (out.host.empty()) return fail("no host");
  for (char c : out.host)
    if (c <= ' ' || c == '/' || c == '\\' || static_cast<unsigned char>(c) >= 0x7f) return fail("bad host");
  // The port defaults by scheme; an explicit one must be 1..65535 with no leading zero.
  std::uint64_t number = out.scheme == "https" ? 443 : 80;
  if (!port.empty() && (!parse_number(port, number) || number == 0 || number > 65535)) return fail("bad port");
  out.port = static_cast<std::uint16_t>(number);
  for (char c : out.target)
    if (c <= ' ' || static_cast<unsigned char>(c) >= 0x7f) return fail("characters outside the URL alphabet");
  return out;
}

bool is_loopback_host(std::string_view host) {
  // Only these exact forms match, so other 127.x addresses do not count as loopback.
  return host == "127.0.0.1" || host == "::1" || ascii_iequals(host, "localhost");
}

}  // namespace velocis
