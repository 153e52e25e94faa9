/*
 * Reads minisign public keys and .minisig files with libsodium and checks a file against them.
 * parse_public_key and parse_signature base64-decode their input and split it into the fixed byte
 * fields of PublicKey and Signature. verify needs both: it compares key ids first, then checks the
 * file signature, then the global signature over the trusted comment. trusted_comment_field reads
 * one named field out of a trusted comment. parse_public_key and verify, the entry points that
 * call libsodium's crypto, run sodium_init first.
 */
#include "framework/components/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace fw::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Both layouts start with a two-byte algorithm tag and an eight-byte key id, then hold the 32-byte
// Ed25519 key or the 64-byte signature; the copies below use these offsets.
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  // Room for the decoded bytes plus slack. Example: 56 base64 characters give 56 / 4 * 3 + 3 = 45
  // bytes, enough for the 42 key bytes they encode.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // Spaces and line ends inside the text are skipped. Text that does not decode gives none;
  // otherwise length becomes the real decoded size.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Lines without their line ends; a trailing carriage return is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Example: "a\r\nb\n" gives "a" and "b". A final line end adds no empty line, but "a\n\nb" keeps
  // the empty middle line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<PublicKey> key_from_line(std::string_view line) {
  auto bytes = base64_decode(line);
  // Both the size and the two-byte tag must match; any other decodable blob is reported as not a
  // key.
  if (!bytes || bytes->size() != kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return fail(ErrorCode::InvalidArgument, "the update public key is not a minisign key");
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view configured) {
  if (sodium_init() < 0) return fail("libsodium could not start");
  // The bare key line decodes to 42 bytes; the whole file to text with two lines.
  if (auto bare = key_from_line(configured)) return bare;
  auto file = base64_decode(configured);
  if (!file) return fail(ErrorCode::InvalidArgument, "the update public key is not base64");
  std::string text(file->begin(), file->end());
  // The first line that is neither empty nor an untrusted comment decides the result; later lines
  // are never tried.
  for (auto line : split_lines(text)) {
    if (line.empty() || line.starts_with(kUntrustedPrefix)) continue;
    return key_from_line(line);
  }
  return fail(ErrorCode::InvalidArgument, "the update public key has no key line");
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = split_lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return fail(ErrorCode::InvalidArgument, "the update signature is not a minisign signature");
  }
  auto main = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!main || main->size() != kSignatureBytes || !global || global->size() != 64) {
    return fail(ErrorCode::InvalidArgument, "the update signature is damaged");
  }
  Signature signature;
  if ((*main)[0] != 'E' || ((*main)[1] != 'D' && (*main)[1] != 'd')) {
    return fail(ErrorCode::InvalidArgument, "the update signature uses an unknown algorithm");
  }
  // Only 'D' marks the hashed form; with 'd' the signature is over the file bytes directly.
  signature.prehashed = (*main)[1] == 'D';
  std::copy_n(main->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(main->begin() + 10, 64, signature.signature.begin());
  // The comment is stored without its prefix; these are exactly the bytes that verify appends for
  // the global signature.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

Result<> verify(const PublicKey& key, const Signature& signature, std::span<const uint8_t> data) {
  if (sodium_init() < 0) return fail("libsodium could not start");
  // A mismatched key id is refused before any signature is checked.
  if (signature.key_id != key.key_id) {
    return fail(ErrorCode::NotAllowed, "the update was signed with another key");
  }
  int verified;
  if (signature.prehashed) {
    // BLAKE2b at its largest output, 64 bytes, with no key; this hash is what the hashed form is
    // verified against.
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                           key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return fail(ErrorCode::NotAllowed, "the update's signature does not match");
  // The global signature covers the file signature and the trusted comment together.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return fail(ErrorCode::NotAllowed, "the update's trusted comment is not signed");
  }
  return {};
}

// Example: in "a:1\tversion:0.2.8", field "version" gives "0.2.8". A part must be longer than the
// field name and have ':' right after it, so "versions:1" does not match "version", while
// "version:" gives an empty string.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view field) {
  while (true) {
    size_t end = comment.find('\t');
    std::string_view part = comment.substr(0, end);
    if (part.size() > field.size() && part.starts_with(field) && part[field.size()] == ':') {
      return std::string(part.substr(field.size() + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(end + 1);
  }
}

}  // namespace fw::minisign
