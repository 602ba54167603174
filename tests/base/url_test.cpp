/*
 * Checks parse_http_url against two tables of URLs: one it must split into scheme, host, port and
 * request target, and one it must refuse with an exact error text. It also checks is_loopback_host
 * against names it must and must not accept.
 */
#include <gtest/gtest.h>

#include "base/url.h"

namespace velocis {
namespace {

TEST(ParseHttpUrl, ReadsSchemeHostPortAndTarget) {
  struct Case {
    std::string_view url, scheme, host;
    std::uint16_t port;
    std::string_view target;
  };
  const Case cases[] = {
      {"https://updates.example.org/latest.json", "https", "updates.example.org", 443, "/latest.json"},
      {"HTTP://127.0.0.1:8080", "http", "127.0.0.1", 8080, "/"},
      {"http://[::1]:9/a?b=c#frag", "http", "::1", 9, "/a?b=c"},
      {"https://h?q", "https", "h", 443, "/?q"},
  };
  for (const auto& c : cases) {
    auto url = parse_http_url(c.url);
    ASSERT_TRUE(url) << c.url << ": " << url.error();
    EXPECT_EQ(url->scheme, c.scheme) << c.url;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->target, c.target) << c.url;
  }
}

// Port 0, a port above 65535 and a port written with a leading zero all give the same "bad port"
// text. A backslash in the host and a space in the path are refused rather than passed on.
TEST(ParseHttpUrl, RefusesWhatIsNotAPlainHttpAddress) {
  struct Case {
    std::string_view url, error;
  };
  const Case cases[] = {
      {"updates.example.org/latest.json", "no scheme"},
      {"ftp://h/x", "unsupported scheme \"ftp\""},
      {"https://user:pw@h/x", "user information is not allowed"},
      {"https://[::1/x", "unclosed IPv6 address"},
      {"https:///x", "no host"},
      {"https://h:0/x", "bad port"},
      {"https://h:65536/x", "bad port"},
      {"https://h:08/x", "bad port"},
      {"https://h\\evil/x", "bad host"},
      {"https://h/a b", "characters outside the URL alphabet"},
  };
  for (const auto& c : cases) {
    auto url = parse_http_url(c.url);
    ASSERT_FALSE(url) << c.url;
    EXPECT_EQ(url.error(), c.error) << c.url;
  }
}

TEST(IsLoopbackHost, KnowsTheLoopbackNamesOnly) {
  for (auto host : {"127.0.0.1", "::1", "localhost", "LocalHost"}) EXPECT_TRUE(is_loopback_host(host)) << host;
  for (auto host : {"127.0.0.2", "localhost.example.org", "0.0.0.0", ""}) EXPECT_FALSE(is_loopback_host(host)) << host;
}

}  // namespace
}  // namespace velocis
