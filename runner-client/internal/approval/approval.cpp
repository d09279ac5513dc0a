/*
 * Reads, verifies and writes signed lists of approved releases. Verification reads the JSON
 * envelope, checks the signature against a pinned anchor key or a successor key reached through
 * nested introductions, and parses the payload only after its signature has held. Signing runs the
 * other way and puts its own output through parseDocument, so both directions share one set of
 * document rules. The scheme number selects the format name, the signing context and how strict
 * the parsing is. Bad structure is reported as ListMalformed, while a signature that leads back to
 * no accepted key is ListSignatureInvalid.
 */
#include "runner-client/internal/approval/approval.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "runner-client/internal/support/fault.hpp"
#include "runner-client/internal/support/json_read.hpp"
#include "runner-client/internal/support/patterns.hpp"

namespace vorla::runnerclient {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t kMaxEntries = 256;
// Counts envelopes including the outermost, since verify starts at depth 1: the newest list plus
// at most three introductions below it.
constexpr int kMaxIntroductionDepth = 4;

[[noreturn]] void malformed() { fail(Fault::ListMalformed); }

// Reads exactly `count` decimal digits, giving -1 when the text is too short or holds another
// character. Real values are not negative, so -1 is unambiguous; "07" gives 7.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so 4
  // * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down; yoe
  // then stays within 0...399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The callers' upper bounds are at most 2147483647, so the narrowing at the end loses nothing.
std::uint32_t versionNumber(const json& value, std::uint64_t low, std::uint64_t high) {
  // Plain decimal only: the parser already refuses leading zeros; a sign, fraction or
  // exponent leaves the unsigned kind.
  if (!value.is_number_unsigned()) malformed();
  auto n = value.get<std::uint64_t>();
  if (n > 9999999999ULL || n < low || n > high) malformed();
  return static_cast<std::uint32_t>(n);
}

std::array<std::uint32_t, 3> versionTriple(const json& value) {
  if (!value.is_array() || value.size() != 3) malformed();
  return {versionNumber(value[0], 1, 2147483647), versionNumber(value[1], 0, 2147483647),
          versionNumber(value[2], 0, 2147483647)};
}

// Both ios and android are required, while macos may be absent or null. A macos triple that is
// present starts with at least 1, so it cannot be mistaken for the all-zero value that
// appMinimumJson leaves out.
AppMinimum readAppMinimum(const json& value) {
  if (!value.is_object()) malformed();
  AppMinimum minimum;
  auto ios = value.find("ios");
  auto android = value.find("android");
  if (ios == value.end() || android == value.end()) malformed();
  minimum.ios = versionTriple(*ios);
  minimum.android = versionNumber(*android, 1, 2100000000);
  auto macos = value.find("macos");
  if (macos != value.end() && !macos->is_null()) minimum.macos = versionTriple(*macos);
  return minimum;
}

std::vector<std::string> readTextList(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) malformed();
  // Checked before copying, so an oversized list is refused without building it.
  if (it->size() > kMaxEntries) malformed();
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string()) malformed();
    out.push_back(item.get<std::string>());
  }
  return out;
}

json readJson(std::span<const std::uint8_t> bytes, bool duplicatesChecked) {
  try {
    return readOneValue(asText(bytes), {.rejectDuplicateKeys = duplicatesChecked});
  } catch (const JsonRejected&) {
    malformed();
  }
}

// The three texts are copies, but `introduction` points into the JSON value that was read. That
// value must stay alive and unmodified for as long as the pointer is followed.
struct Envelope {
  std::string format;
  std::string payload;
  std::string signature;
  const json* introduction = nullptr;
};

Envelope readEnvelope(const json& value) {
  try {
    requireOnlyKeys(value, {"format", "payload", "signature", "introduction"});
    Envelope envelope{requiredText(value, "format"), requiredText(value, "payload"), requiredText(value, "signature")};
    auto intro = value.find("introduction");
    if (intro != value.end() && !intro->is_null()) {
      if (!intro->is_object()) malformed();
      envelope.introduction = &*intro;
    }
    return envelope;
  } catch (const JsonRejected&) {
    malformed();
  }
}

// `introducing` is the document that named the signer as successor, kept so that the versions can
// be compared; it is empty when the anchor signed directly.
struct Outcome {
  Verified verified;
  std::optional<Document> introducing;
};

}  // namespace

ordered_json appMinimumJson(const AppMinimum& minimum) {
  ordered_json out;
  out["ios"] = minimum.ios;
  out["android"] = minimum.android;
  // All zeros stands for no macOS minimum, so the key is omitted and reading the text back takes
  // the absent-key path.
  if (minimum.macos != std::array<std::uint32_t, 3>{}) out["macos"] = minimum.macos;
  return out;
}

Document Document::withoutMinimums() const {
  Document copy = *this;
  for (auto& release : copy.approved) release.minimumApp.reset();
  return copy;
}

bool Verified::revokes(std::string_view digest) const {
  const auto& revoked = document.revoked;
  return std::find(revoked.begin(), revoked.end(), digest) != revoked.end();
}

// Revocation outranks approval: a digest in both lists is not approved.
bool Verified::approves(std::string_view digest) const {
  if (revokes(digest)) return false;
  return std::any_of(document.approved.begin(), document.approved.end(),
                     [&](const Release& r) { return r.digest == digest; });
}

// An empty result has several causes: the digest is revoked, is not listed, or is listed without a
// minimum. The first match is enough because parseDocument refuses, from scheme 2 on, entries that
// share a digest but differ in their minimum.
std::optional<AppMinimum> Verified::minimum(std::string_view digest) const {
  if (revokes(digest)) return std::nullopt;
  for (const auto& release : document.approved)
    if (release.digest == digest) return release.minimumApp;
  return std::nullopt;
}

// sodium_memcmp compares in constant time but needs equal lengths, hence the size test before it.
// The loop goes through the whole chain even after a match.
bool Verified::trusts(std::span<const std::uint8_t> publicKey) const {
  bool found = false;
  for (const auto& key : chain)
    if (key.size() == publicKey.size() && sodium_memcmp(key.data(), publicKey.data(), key.size()) == 0) found = true;
  return found;
}

// Accepts a strict form: capital T and Z, seconds up to 59 and a mandatory zone. For example
// "2024-02-29T12:00:00.5+01:30" is day 19782, so 1709164800 + 43200 - 5400 = 1709202600 seconds,
// plus 500000 microseconds.
std::optional<TimePoint> parseRfc3339(std::string_view s) {
  int year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  int hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  // These indexes are in range because a valid second proves that the text has at least 19
  // characters.
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > monthDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  std::int64_t micros = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits after the sixth are checked but dropped, so ".1234567" gives 123456; the loop below
      // pads shorter fractions, so ".5" gives 500000.
      if (digits < 6) micros = micros * 10 + (s[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < 6; ++i) micros *= 10;
  }
  std::int64_t offsetSeconds = 0;
  if (at < s.size() && s[at] == 'Z') {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh = digitsAt(s, at + 1, 2), om = digitsAt(s, at + 4, 2);
    // The digit tests come first: once the offset minutes have been read, the separator at + 3 is
    // known to lie inside the text.
    if (oh < 0 || om < 0 || s[at + 3] != ':' || oh > 23 || om > 59) return std::nullopt;
    offsetSeconds = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Nothing may follow the zone, not even a space.
  if (at != s.size()) return std::nullopt;
  // The offset is subtracted because local time at +01:30 is ahead of UTC.
  std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  return TimePoint(std::chrono::microseconds(seconds * 1000000 + micros));
}

std::string Scheme::format() const { return "vorla.approved-releases.v" + std::to_string(number_); }
// This prefix goes in front of the signed bytes, so a signature made under one scheme number does
// not verify under another, even for an identical payload.
std::string Scheme::signingContext() const { return "vorla approved releases v" + std::to_string(number_) + "\n"; }
std::string Scheme::cacheFileName() const { return "approved-releases.v" + std::to_string(number_); }

// Turns payload bytes into a document plus its parsed issue time. The shape is read first and the
// values are judged afterwards. From scheme 2 on, duplicate JSON keys are refused and each
// approved release must carry minimum_app; scheme 1 does not list that key among those it accepts.
std::pair<Document, TimePoint> Scheme::parseDocument(std::span<const std::uint8_t> bytes) const {
  json value = readJson(bytes, number_ >= 2);
  Document doc;
  try {
    requireOnlyKeys(value, {"version", "issued_at", "approved", "revoked", "router", "successor_key"});
    doc.version = requiredUnsigned(value, "version");
    doc.issuedAt = requiredText(value, "issued_at");
    doc.revoked = readTextList(value, "revoked");
    auto approved = value.find("approved");
    if (approved == value.end() || !approved->is_array() || approved->size() > kMaxEntries) malformed();
    for (const auto& item : *approved) {
      if (number_ >= 2)
        requireOnlyKeys(item, {"tag", "digest", "minimum_app"});
      else
        requireOnlyKeys(item, {"tag", "digest"});
      Release release{requiredText(item, "tag"), requiredText(item, "digest"), std::nullopt};
      if (number_ >= 2) {
        auto minimum = item.find("minimum_app");
        if (minimum == item.end() || minimum->is_null()) malformed();
        release.minimumApp = readAppMinimum(*minimum);
      }
      doc.approved.push_back(std::move(release));
    }
    auto router = value.find("router");
    if (router == value.end() || router->is_null()) malformed();
    requireOnlyKeys(*router, {"repo", "approved", "revoked"});
    doc.router.repo = requiredText(*router, "repo");
    doc.router.approved = readTextList(*router, "approved");
    doc.router.revoked = readTextList(*router, "revoked");
    doc.successorKey = optionalText(value, "successor_key");
  } catch (const JsonRejected&) {
    malformed();
  }
  // An absent successor is fine but an empty one is not. Whether it decodes to a usable key is
  // checked in verifyEnvelope, which knows the signer.
  if (doc.successorKey && doc.successorKey->empty()) malformed();
  if (doc.version < 1) malformed();
  auto issued = parseRfc3339(doc.issuedAt);
  if (!issued) malformed();
  if (!validRepository(doc.router.repo)) malformed();
  for (const auto& release : doc.approved)
    if (!validReleaseTag(release.tag) || !isLowerHex(release.digest, 64)) malformed();
  for (const auto* list : {&doc.revoked, &doc.router.approved, &doc.router.revoked})
    for (const auto& digest : *list)
      if (!isLowerHex(digest, 64)) malformed();
  // Repeating a digest under another tag is allowed if the minimums agree; otherwise the answer of
  // Verified::minimum would depend on list order. With 256 entries at most, this is no more than
  // 32640 pairs.
  if (number_ >= 2) {
    for (std::size_t i = 0; i < doc.approved.size(); ++i)
      for (std::size_t j = i + 1; j < doc.approved.size(); ++j)
        if (doc.approved[i].digest == doc.approved[j].digest && doc.approved[i].minimumApp != doc.approved[j].minimumApp)
          malformed();
  }
  return {std::move(doc), *issued};
}

namespace {

// Verifies one level and recurses into its introduction when the anchor did not sign it. For a
// list signed by key B and introduced by one that the anchor A signed naming B, the inner call
// returns chain {A}, and this level returns {A, B} with B as signer.
Outcome verifyEnvelope(const Scheme& scheme, const json& value, std::span<const std::uint8_t> anchor, int depth) {
  Envelope envelope = readEnvelope(value);
  Bytes payload, signature;
  if (envelope.format != scheme.format() || !decodeBase64Strict(envelope.payload, payload) ||
      !decodeBase64Strict(envelope.signature, signature) || signature.size() != crypto_sign_BYTES)
    malformed();
  // The signature covers the context followed by the decoded payload bytes, not their base64 text,
  // so sign must build the same sequence.
  std::string context = scheme.signingContext();
  Bytes message(context.begin(), context.end());
  message.insert(message.end(), payload.begin(), payload.end());

  Outcome outcome;
  // The anchor is tried first. If it signed this level, the introduction plays no part in the
  // result.
  if (crypto_sign_verify_detached(signature.data(), message.data(), message.size(), anchor.data()) == 0) {
    outcome.verified.signer.assign(anchor.begin(), anchor.end());
    outcome.verified.chain = {outcome.verified.signer};
  } else {
    if (envelope.introduction == nullptr || depth >= kMaxIntroductionDepth) fail(Fault::ListSignatureInvalid);
    Outcome introduced = verifyEnvelope(scheme, *envelope.introduction, anchor, depth + 1);
    Bytes successor;
    // The successor is taken from a document that has itself been verified, which is what links
    // this signature back to the anchor.
    const auto& named = introduced.verified.document.successorKey;
    if (!named || !decodeBase64Strict(*named, successor) || successor.size() != crypto_sign_PUBLICKEYBYTES ||
        crypto_sign_verify_detached(signature.data(), message.data(), message.size(), successor.data()) != 0)
      fail(Fault::ListSignatureInvalid);
    outcome.verified.signer = successor;
    outcome.verified.chain = introduced.verified.chain;
    outcome.verified.chain.push_back(successor);
    outcome.introducing = std::move(introduced.verified.document);
  }
  // From here on the payload's signature is known to hold, so its contents may be interpreted.
  auto [document, issuedAt] = scheme.parseDocument(payload);
  // A successor's list must be strictly newer than the one introducing it: after version 7,
  // version 7 is refused and 8 is accepted.
  if (outcome.introducing && document.version <= outcome.introducing->version) malformed();
  // A named successor must be a well-formed key other than the current signer, so a list cannot
  // hand over to the key that signed it.
  if (document.successorKey) {
    Bytes successor;
    if (!decodeBase64Strict(*document.successorKey, successor) || successor.size() != crypto_sign_PUBLICKEYBYTES ||
        successor == outcome.verified.signer)
      malformed();
  }
  outcome.verified.document = std::move(document);
  outcome.verified.issuedAt = issuedAt;
  return outcome;
}

}  // namespace

// The size limit comes before JSON parsing. A wrong anchor length counts as a signature failure
// rather than a malformed list, because the fault lies outside the list.
Verified Scheme::verify(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> anchor) const {
  if (bytes.size() > kMaxEnvelopeBytes || (number_ != 1 && number_ != 2)) malformed();
  if (anchor.size() != crypto_sign_PUBLICKEYBYTES) fail(Fault::ListSignatureInvalid);
  if (sodium_init() < 0) fail(Fault::ListSignatureInvalid);
  json value = readJson(bytes, number_ >= 2);
  // Read every level of the envelope strictly before any signature is looked at.
  for (const json* level = &value; level != nullptr; level = readEnvelope(*level).introduction) {
  }
  return verifyEnvelope(*this, value, anchor, 1).verified;
}

// The ordered JSON type keeps insertion order, so the order of these assignments fixes the key
// order of the payload that gets signed.
std::string Scheme::encodeDocument(const Document& doc) const {
  ordered_json out;
  out["version"] = doc.version;
  out["issued_at"] = doc.issuedAt;
  out["approved"] = ordered_json::array();
  for (const auto& release : doc.approved) {
    ordered_json item;
    item["tag"] = release.tag;
    item["digest"] = release.digest;
    if (release.minimumApp) item["minimum_app"] = appMinimumJson(*release.minimumApp);
    out["approved"].push_back(std::move(item));
  }
  out["revoked"] = doc.revoked;
  ordered_json router;
  router["repo"] = doc.router.repo;
  router["approved"] = doc.router.approved;
  router["revoked"] = doc.router.revoked;
  out["router"] = std::move(router);
  if (doc.successorKey) out["successor_key"] = *doc.successorKey;
  return out.dump();
}

// Misuse by the caller is reported with standard exceptions, but a document that breaks the format
// rules fails through parseDocument as a malformed list.
Bytes Scheme::sign(const Document& document, std::span<const std::uint8_t> secretKey,
                   std::optional<std::span<const std::uint8_t>> introduction) const {
  if (secretKey.size() != crypto_sign_SECRETKEYBYTES) throw std::invalid_argument("signing key must be 64 bytes");
  if (sodium_init() < 0) throw std::runtime_error("crypto library unavailable");
  std::string payload = encodeDocument(document);
  // Called for its checks alone, on the exact bytes about to be signed. A scheme 2 release without
  // a minimum, for instance, stops here instead of being signed.
  parseDocument(asBytes(payload));
  std::string message = signingContext() + payload;
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                       secretKey.data());
  ordered_json envelope;
  envelope["format"] = format();
  envelope["payload"] = encodeBase64(asBytes(payload));
  envelope["signature"] = encodeBase64(signature);
  if (introduction) {
    ordered_json intro;
    Document introduced;
    try {
      // Parsed twice: the ordered copy is embedded with its key order kept, the other is what
      // readEnvelope takes. Writing it out again does not disturb its signature, which covers the
      // decoded payload and not the JSON around it.
      intro = ordered_json::parse(asText(*introduction));
      Envelope read = readEnvelope(json::parse(asText(*introduction)));
      if (read.format != format()) throw std::invalid_argument("format differs");
      Bytes introPayload;
      if (!decodeBase64Strict(read.payload, introPayload)) throw std::invalid_argument("payload is not base64");
      introduced = parseDocument(introPayload).first;
    } catch (const std::exception& e) {
      throw std::invalid_argument(std::string("introduction: ") + e.what());
    }
    // A libsodium Ed25519 secret key is the 32-byte seed followed by the 32-byte public key, so
    // the public half is cut from the end.
    std::string publicKey = encodeBase64(secretKey.subspan(crypto_sign_SEEDBYTES, crypto_sign_PUBLICKEYBYTES));
    // An introduction without a successor key fails here as well, since an empty optional does not
    // equal a string.
    if (introduced.successorKey != publicKey)
      throw std::invalid_argument("introduction does not name this key as successor");
    // The same strict order that verifyEnvelope demands, so a list that would be refused on
    // reading is not issued.
    if (introduced.version >= document.version)
      throw std::invalid_argument("version must exceed the introduction's version");
    envelope["introduction"] = std::move(intro);
  }
  std::string text = envelope.dump();
  return Bytes(text.begin(), text.end());
}

}  // namespace vorla::runnerclient
