/*
 * Parses minisign public keys and .minisig files, and checks signatures with libgcrypt's Ed25519.
 * A decoded key holds "Ed", an 8-byte key id and a 32-byte key. A decoded signature line holds
 * "Ed" or "ED", the key id and a 64-byte signature. verify_minisign first compares key ids, then
 * checks the signature over the data (or over its BLAKE2b-512 when prehashed), then the global
 * signature over the signature plus the trusted comment. Every libgcrypt use goes through
 * init_gcrypt first.
 */
#include "shell/updater/minisign.h"

#include <algorithm>
#include <mutex>

#include <gcrypt.h>

#include "shell/updater/text_parts.h"

namespace velocis {

namespace {

using updater_text::split;
using updater_text::trim;

// libgcrypt wants one initialisation per process before its first use.
void init_gcrypt() {
  // call_once runs the initialisation exactly once even when threads arrive together; the later
  // callers wait until it is done.
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);  // only public keys here
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// Answers false on any build or verify failure. All three S-expressions are released on every
// path, and gcry_sexp_release accepts the null handles left by a failed build.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                    std::string_view message) {
  init_gcrypt();
  gcry_sexp_t key_sexp = nullptr, sig_sexp = nullptr, data_sexp = nullptr;
  // The && chain stops at the first failing step. r and s are the two 32-byte halves of the
  // 64-byte signature. The eddsa flag with sha512 makes libgcrypt verify the message as plain
  // Ed25519.
  bool ok = gcry_sexp_build(&key_sexp, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32,
                            key.data()) == 0 &&
            gcry_sexp_build(&sig_sexp, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                            signature.data() + 32) == 0 &&
            gcry_sexp_build(&data_sexp, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                            static_cast<int>(message.size()), message.data()) == 0 &&
            gcry_pk_verify(sig_sexp, data_sexp, key_sexp) == 0;
  gcry_sexp_release(key_sexp);
  gcry_sexp_release(sig_sexp);
  gcry_sexp_release(data_sexp);
  return ok;
}

std::string blake2b_512(std::string_view data) {
  init_gcrypt();
  // 64 bytes is the BLAKE2b-512 digest size, written in place by the hash call.
  std::string digest(64, '\0');
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
  return digest;
}
}  // namespace

// Strict padded base64: the length must be a multiple of 4, and each 4-character group gives 24
// bits. Example: "TWE=" gives T=19, W=22, E=4 and one pad, so the group is 5071104 and the output
// is "Ma".
Result<std::string> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return fail("not base64 text");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int pad = 0;
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      int v = value(c);
      // '=' counts as padding only in the last group: at position 3, or at position 2 when
      // position 3 is also '='. Any other '=' maps to -1 and fails. A real character after a pad
      // also fails.
      if (c == '=' && i + 4 == text.size() && j >= 2 && (j == 3 || text[i + 3] == '=')) {
        ++pad;
        v = 0;
      } else if (v < 0 || pad > 0) {
        return fail("not base64 text");
      }
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    // The first byte is always written. One pad drops the third byte, and two pads drop the last
    // two.
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>(group >> 8 & 0xff);
    if (pad < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

// Walks the bytes from the last to the first as uppercase hex. Example: bytes 01 followed by seven
// 00 give "0000000000000001", and the erase below turns that into "1".
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = key_id.size(); i-- > 0;) {  // a little-endian number, as minisign shows it
    text += digits[key_id[i] >> 4];
    text += digits[key_id[i] & 15];
  }
  // minisign prints the number without leading zeros.
  text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
  return text;
}

// A decoded key must be exactly 42 bytes: 2 for "Ed", 8 for the key id and 32 for the key, copied
// from offsets 2 and 10.
Result<MinisignKey> parse_minisign_key(std::string_view base64_text) {
  auto bad = fail("the update public key is not a minisign public key");
  auto decoded = decode_base64(trim(base64_text));
  if (!decoded) return bad;
  // Either the key line itself, or the whole key file with its comment line.
  if (!(decoded->size() == 42 && decoded->starts_with("Ed"))) {
    // In the key file the first line is the untrusted comment; the second line is base64 of the
    // key itself, which is decoded again.
    auto lines = split(*decoded, '\n');
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return bad;
    decoded = decode_base64(trim(lines[1]));
    if (!decoded || decoded->size() != 42 || !decoded->starts_with("Ed")) return bad;
  }
  MinisignKey key;
  std::copy_n(decoded->data() + 2, 8, reinterpret_cast<char*>(key.key_id.data()));
  std::copy_n(decoded->data() + 10, 32, reinterpret_cast<char*>(key.key.data()));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto lines = split(file_text, '\n');
  for (auto& line : lines)
    if (line.ends_with('\r')) line.remove_suffix(1);
  if (lines.size() < 4) return fail("the update signature is incomplete");
  if (!lines[0].starts_with("untrusted comment: ")) return fail("the update signature has no untrusted comment line");
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (!lines[2].starts_with(trusted_prefix)) return fail("the update signature has no trusted comment line");
  auto signature = decode_base64(lines[1]);
  if (!signature || signature->size() != 74) return fail("the update signature is not a minisign signature");
  MinisignSignature out;
  // "ED" marks a signature over the BLAKE2b-512 of the data; "Ed" signs the data itself. Anything
  // else is refused.
  if (signature->starts_with("ED"))
    out.prehashed = true;
  else if (!signature->starts_with("Ed"))
    return fail("the update signature uses an unknown algorithm");
  std::copy_n(signature->data() + 2, 8, reinterpret_cast<char*>(out.key_id.data()));
  std::copy_n(signature->data() + 10, 64, reinterpret_cast<char*>(out.signature.data()));
  out.trusted_comment = lines[2].substr(trusted_prefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail("the update signature's global signature is not valid");
  std::copy_n(global->data(), 64, reinterpret_cast<char*>(out.global_signature.data()));
  return out;
}

// The key id is compared first, so a package signed with another key gets a reason naming both ids
// rather than a bare mismatch. Both signatures must pass: the first binds the data, and the second
// binds the trusted comment, so that comment cannot be swapped.
Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view data) {
  if (signature.key_id != key.key_id)
    return fail("the update was signed with another key (key id " + key_id_text(signature.key_id) + ", expected " +
                key_id_text(key.key_id) + ")");
  std::string digest;
  // digest stays empty and unused for "Ed" signatures.
  if (signature.prehashed) digest = blake2b_512(data);
  if (!ed25519_verify(key.key, signature.signature, signature.prehashed ? std::string_view(digest) : data))
    return fail("the update package does not match its signature");
  // The global message is the 64 raw signature bytes followed directly by the trusted comment
  // text, with no separator.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature, global))
    return fail("the update signature's trusted comment was altered");
  return {};
}
}  // namespace velocis
