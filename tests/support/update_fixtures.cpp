/*
 * Provides updater test fixtures: base64, a version one minor above the running build with its
 * trusted comment, minisign key pairs and signatures, and a loopback HTTP server. Signer shells
 * out to the minisign tool in its own temporary folder. LoopbackServer answers on a background
 * thread from a map of path to body, which a mutex shares with put. Its destructor wakes the
 * blocking accept with a connection of its own, then joins the thread.
 */
#include "tests/support/update_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "shell/updater/version.h"

namespace velocis::testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Each 3 input bytes become 4 characters, and a short last group is padded with '='; for example
// "M" gives 0x4D0000, indices 19 and 16, so "TQ==".
std::string base64(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += i + 1 < bytes.size() ? alphabet[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

std::string newer_version() {
  // value() throws rather than returning when the build's own version does not parse.
  auto running = parse_version(current_version).value();
  return std::to_string(running.major) + "." + std::to_string(running.minor + 1) + ".0";
}

std::string release_comment(std::string_view version) {
  std::string v(version);
  return "velocis " + v + " velocis-" + v + ".msi";
}

Signer::Signer() {
  // Both key pairs are made up front, so public_key and sign can name either one.
  for (std::string name : {"good", "other"}) {
    auto command = "minisign -G -W -p " + (dir_.path() / (name + ".pub")).string() + " -s " +
                   (dir_.path() / (name + ".key")).string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -G failed (is minisign installed?)");
  }
}

std::string Signer::public_key(const char* name) const {
  return base64(read_text(dir_.path() / (std::string(name) + ".pub")));
}

std::string Signer::sign(std::string_view data, const char* key, bool legacy, const std::string& trusted) {
  // counter_ gives each call a fresh data file, so its .minisig does not replace an earlier one.
  auto file = dir_.path() / ("data" + std::to_string(counter_++));
  std::ofstream(file, std::ios::binary) << data;
  auto command = "minisign -S -s " + (dir_.path() / (std::string(key) + ".key")).string() + (legacy ? " -l" : "") +
                 " -t '" + trusted + "' -m " + file.string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -S failed");
  return read_text(file.string() + ".minisig");
}

Signer& signer() {
  static Signer instance;
  return instance;
}

struct LoopbackServer::Impl {
  // Guards bodies, which put writes on the test's thread while serve reads it on its own thread.
  std::mutex mutex;
  std::map<std::string, std::string> bodies;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;

  void serve() {
    while (!stopping) {
      asio::ip::tcp::socket socket(io);
      beast::error_code ec;
      acceptor.accept(socket, ec);
      // stopping is checked after accept returns because the destructor's wake-up connection
      // arrives here and must end the loop, not be served.
      if (stopping || ec) continue;
      beast::flat_buffer buffer;
      http::request<http::string_body> request;
      http::read(socket, buffer, request, ec);
      if (ec) continue;
      // 11 is HTTP/1.1; unknown paths keep the 404.
      http::response<http::string_body> response(http::status::not_found, 11);
      {
        std::lock_guard lock(mutex);
        auto found = bodies.find(std::string(request.target()));
        if (found != bodies.end()) {
          response.result(http::status::ok);
          response.body() = found->second;
        }
      }
      // One request per connection: the socket is closed after each response.
      response.keep_alive(false);
      response.prepare_payload();
      http::write(socket, response, ec);
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    }
  }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system pick a free port, which is read back into port.
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // The raw pointer stays valid because the destructor joins this thread before impl_ is freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

LoopbackServer::~LoopbackServer() {
  // stopping must be set before the wake-up connect, or the woken loop would block in accept again
  // and join would hang.
  impl_->stopping = true;
  beast::error_code ec;
  asio::ip::tcp::socket wake(impl_->io);
  wake.connect(impl_->acceptor.local_endpoint(), ec);
  impl_->thread.join();
}

void LoopbackServer::put(const std::string& path, std::string body) {
  std::lock_guard lock(impl_->mutex);
  impl_->bodies[path] = std::move(body);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

}  // namespace velocis::testing
