#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/sim_fixture.h"

namespace velocis::testing {

std::string base64(std::string_view bytes);

// A release above this build's version: its next minor release ("0.4.0" -> "0.5.0"), for the
// tests that run as this build.
std::string newer_version();
// The trusted comment of a release's package: "velocis <version> velocis-<version>.msi".
std::string release_comment(std::string_view version);

// Two key pairs ("good", "other") made with Debian's minisign for this run, and signatures
// made with them. Linux only: it runs the minisign tool.
class Signer {
 public:
  Signer();
  // The configuration's form: base64 of the key file.
  std::string public_key(const char* name = "good") const;
  // The .minisig text for `data`; legacy makes the not-prehashed "Ed" form (minisign -l). The
  // trusted comment names the release the signature is for, by default the newer one.
  std::string sign(std::string_view data, const char* key = "good", bool legacy = false,
                   const std::string& trusted = release_comment(newer_version()));

 private:
  TempDir dir_;
  int counter_ = 0;
};
Signer& signer();  // one per test run

// Serves bodies by path on 127.0.0.1 (plain HTTP, one request per connection) until destroyed.
class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  void put(const std::string& path, std::string body);
  std::string url(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velocis::testing
