#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runner-client/internal/support/secret.hpp"

namespace vorla::runnerclient {

using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

// The minimum application versions a runner release requires (major, minor, patch).
struct AppMinimum {
  std::array<std::uint32_t, 3> ios{};
  std::uint32_t android = 0;
  std::array<std::uint32_t, 3> macos{};
  bool operator==(const AppMinimum&) const = default;
};
nlohmann::ordered_json appMinimumJson(const AppMinimum& minimum);

struct Release {
  std::string tag;
  std::string digest;
  std::optional<AppMinimum> minimumApp;
  bool operator==(const Release&) const = default;
};

struct Router {
  std::string repo;
  std::vector<std::string> approved;
  std::vector<std::string> revoked;
  bool operator==(const Router&) const = default;
};

struct Document {
  std::uint64_t version = 0;
  std::string issuedAt;
  std::vector<Release> approved;
  std::vector<std::string> revoked;
  Router router;
  std::optional<std::string> successorKey;
  bool operator==(const Document&) const = default;

  Document withoutMinimums() const;
};

// A list whose signature chain led back to the anchor key.
struct Verified {
  Document document;
  TimePoint issuedAt;
  Bytes signer;
  std::vector<Bytes> chain;  // from the anchor to the signer

  bool approves(std::string_view digest) const;
  bool revokes(std::string_view digest) const;
  std::optional<AppMinimum> minimum(std::string_view digest) const;
  bool trusts(std::span<const std::uint8_t> publicKey) const;
};

// RFC 3339 date and time with "Z" or a numeric offset; nullopt when it does not parse.
std::optional<TimePoint> parseRfc3339(std::string_view text);

class Scheme {
 public:
  static Scheme v1() { return Scheme(1); }
  static Scheme v2() { return Scheme(2); }
  int number() const { return number_; }
  std::string format() const;
  std::string signingContext() const;  // 27 bytes
  std::string cacheFileName() const;

  // Throws RunnerFault ListMalformed / ListSignatureInvalid.
  Verified verify(std::span<const std::uint8_t> envelope, std::span<const std::uint8_t> anchor) const;
  std::pair<Document, TimePoint> parseDocument(std::span<const std::uint8_t> document) const;
  // The publisher's side: `secretKey` is a 64-byte Ed25519 secret key. Throws
  // std::invalid_argument (or the parse error) when the list cannot be signed.
  Bytes sign(const Document& document, std::span<const std::uint8_t> secretKey,
             std::optional<std::span<const std::uint8_t>> introduction = std::nullopt) const;

  std::string encodeDocument(const Document& document) const;

 private:
  explicit Scheme(int number) : number_(number) {}
  int number_;
};

inline constexpr std::size_t kMaxEnvelopeBytes = 65536;

}  // namespace vorla::runnerclient
