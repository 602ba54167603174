#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velocis {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};
Result<MinisignKey> parse_minisign_key(std::string_view base64_text);

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted comment
};
// The text of a .minisig file: untrusted comment, signature, trusted comment, global signature.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Both signatures checked with libgcrypt's Ed25519; any mismatch is an error naming why.
Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view data);

// "4B0944517C03032B", as minisign prints key ids.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

Result<std::string> decode_base64(std::string_view text);

}  // namespace velocis
