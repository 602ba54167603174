// The Linux build's HTTP: plain HTTP to loopback hosts only (tests and the simulated PC's
// update server). Real updates come over HTTPS through WinHTTP on Windows.
#include "platform/http_client.h"

#include <array>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/url.h"
#include "velocis_version.h"

namespace velocis {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class LoopbackHttpClient final : public HttpClient {
 public:
  Result<void> get(std::string_view url, const std::function<void(const HttpHead&)>& on_head,
                   const std::function<Result<void>(std::string_view)>& on_chunk) override {
    auto parsed = parse_http_url(url);
    // Only plain http to a loopback host gets past these three checks, and each refusal names its
    // reason.
    if (!parsed) return fail("not a valid address: " + std::string(url) + ": " + parsed.error());
    if (parsed->scheme != "http")
      return fail("https is not available on the simulated PC; it speaks plain http to loopback hosts only");
    if (!is_loopback_host(parsed->host))
      return fail("the simulated PC reaches loopback hosts only, not " + parsed->host);
    // Error texts name the server by the host and port actually dialled, not by the full address.
    auto where = [&] { return "http://" + parsed->host + ":" + std::to_string(parsed->port); };

    asio::io_context io;
    beast::error_code ec;
    tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(parsed->host, std::to_string(parsed->port), ec);
    if (ec) return fail("cannot reach " + where() + ": " + ec.message());
    tcp::socket socket(io);
    // Tries each resolved address in turn and stops at the first loopback one that connects.
    // Closing before each attempt resets the socket after an earlier failed connect.
    for (const auto& entry : endpoints) {
      if (!entry.endpoint().address().is_loopback()) continue;  // "localhost" could name anything
      socket.close(ec);
      socket.connect(entry.endpoint(), ec);
      if (!ec) break;
    }
    // If no address was loopback, the socket was never opened and ec is clear, hence the separate
    // "no loopback address" text.
    if (!socket.is_open() || ec)
      return fail("cannot reach " + where() + ": " + (ec ? ec.message() : "no loopback address"));

    // 11 means HTTP/1.1, whose requests must carry the Host header set on the next line.
    http::request<http::empty_body> request(http::verb::get, parsed->target, 11);
    request.set(http::field::host, parsed->host + ":" + std::to_string(parsed->port));
    request.set(http::field::user_agent, "Velocis/" VELOCIS_VERSION);
    // Asks the server to close the connection after the reply, so a body sent without a length
    // ends when the connection does.
    request.keep_alive(false);
    http::write(socket, request, ec);
    if (ec) return fail("cannot send the request to " + where() + ": " + ec.message());

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    // Lifts the parser's default cap on body size so large downloads are not cut off.
    parser.body_limit(boost::none);
    http::read_header(socket, buffer, parser, ec);
    if (ec) return fail("no answer from " + where() + ": " + ec.message());
    auto status = parser.get().result_int();
    // Any status but 200, redirects included, fails here before on_head is ever called.
    if (status != 200) return fail("the server answered HTTP " + std::to_string(status) + " for " + std::string(url));
    HttpHead head{status, std::nullopt};
    // content_length stays empty for chunked or close-delimited replies.
    if (auto length = parser.content_length()) head.content_length = *length;
    on_head(head);

    std::array<char, 64 * 1024> chunk;
    while (!parser.is_done()) {
      parser.get().body().data = chunk.data();
      parser.get().body().size = chunk.size();
      http::read(socket, buffer, parser, ec);
      // need_buffer only means the 64 KiB chunk is full, which is the normal end of one pass of
      // this loop.
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return fail("the transfer from " + where() + " broke off: " + ec.message());
      // The parser lowers body().size as it writes, so the bytes received are the part of the
      // chunk it used up.
      auto got = chunk.size() - parser.get().body().size;
      // A failing on_chunk stops the transfer and passes its error up.
      if (got > 0) TRY(on_chunk(std::string_view(chunk.data(), got)));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client() { return std::make_unique<LoopbackHttpClient>(); }

}  // namespace velocis
