// The bundle's feed address and key, the signed feed's releases and the release offered.

#include <gtest/gtest.h>

#include <sodium.h>

#include "app/shell/updates/update_feed.hpp"
#include "platform/bytes/base64.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"

namespace vorla::app::updates::update_feed_test {
namespace {

// The text form of a key made of the byte 7 repeated, so the expected decoded key can be written
// as Bytes(32, 7).
std::string keyText(std::size_t bytes) { return platform::toBase64(platform::Bytes(bytes, 7)); }

// A null argument leaves the entry out of the bundle altogether, which is how the cases express a
// missing address or key. Values of other types are stored as they are, so a number can stand
// where a text is expected.
platform::BundleInfo bundleWith(platform::OrderedJson url, platform::OrderedJson key) {
  platform::OrderedJson values = platform::OrderedJson::object();
  if (!url.is_null()) values[std::string(kFeedUrlKey)] = std::move(url);
  if (!key.is_null()) values[std::string(kPublicKeyKey)] = std::move(key);
  return platform::BundleInfo(std::move(values));
}

// Each refused case spoils one of the two values and keeps the other valid, so a refusal can only
// come from the value named in the case.
TEST(FeedConfiguration, OnlyAnHttpsAddressWithAHostAndA32ByteKeyIsValid) {
  const std::string key = keyText(32);
  std::string broken = key;
  // 32 bytes encode to 44 characters, so the break lands inside the text, where trimming the ends
  // would not remove it.
  broken.insert(20, "\n");
  struct Case {
    const char* what;
    platform::OrderedJson url;
    platform::OrderedJson key;
    bool valid;
  };
  // Keys of 31, 32 and 33 bytes all encode to 44 characters, and the text of asterisks is 44 long
  // too. The length of the text therefore cannot tell them apart; only decoding and then counting
  // bytes can.
  const std::vector<Case> cases = {
      {"https with a host and a 32-byte key", "https://updates.example.org/feed.json", key, true},
      {"with a port", "https://127.0.0.1:8443/updates/feed.json", key, true},
      {"no address", nullptr, key, false},
      {"an address that is not a text", 42, key, false},
      {"an address that does not parse", "https://exa mple.org/feed", key, false},
      {"an http feed", "http://updates.example.org/feed.json", key, false},
      {"the scheme in capitals", "HTTPS://updates.example.org/feed.json", key, false},
      {"no scheme", "//updates.example.org/feed.json", key, false},
      {"no host", "https:///feed.json", key, false},
      {"a file address", "file:///tmp/feed.json", key, false},
      {"no key", "https://updates.example.org/feed.json", nullptr, false},
      {"a key that is not a text", "https://updates.example.org/feed.json", 32, false},
      {"a 31-byte key", "https://updates.example.org/feed.json", keyText(31), false},
      {"a 33-byte key", "https://updates.example.org/feed.json", keyText(33), false},
      {"a key with a line break", "https://updates.example.org/feed.json", broken, false},
      {"a key with a blank", "https://updates.example.org/feed.json", " " + key, false},
      {"a key that is not base64", "https://updates.example.org/feed.json", std::string(44, '*'), false},
  };
  for (const auto& c : cases) {
    const auto configuration = feedConfiguration(bundleWith(c.url, c.key));
    EXPECT_EQ(configuration.has_value(), c.valid) << c.what;
    // An accepted address must come back exactly as written, since the signature's address is
    // built by appending to it.
    if (configuration) {
      EXPECT_EQ(configuration->feedUrl, c.url.get<std::string>()) << c.what;
      EXPECT_EQ(configuration->publicKey, platform::Bytes(32, 7)) << c.what;
    }
  }
}

// Makes a new key pair for each instance, so two signers stand for two unrelated publishers. The
// library must be initialised before keys are made, hence the check at the start of the
// constructor.
struct Signer {
  platform::Bytes publicKey = platform::Bytes(crypto_sign_PUBLICKEYBYTES);
  platform::Bytes secretKey = platform::Bytes(crypto_sign_SECRETKEYBYTES);
  Signer() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(publicKey.data(), secretKey.data());
  }
  // Returns the 64 raw signature bytes in a string, the form in which verifiedReleases takes the
  // body of the signature's answer.
  std::string sign(const std::string& feed) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(feed.data()), feed.size(), secretKey.data());
    return signature;
  }
};

TEST(SignedFeed, IsReadOnlyUnderItsOwnSignature) {
  encryption::LibsodiumCryptoBox crypto;
  crypto.initialize();
  const Signer signer;
  const Signer other;
  // The first release carries an unknown "size" field, which must be ignored, and the second has
  // no notes, which must read as an empty text. The missing channel of the first reads as no
  // channel.
  const std::string feed = R"({"releases": [
    {"version": "2.1", "build": 21, "download_page": "https://vorla.example/download", "notes": "<b>Faster</b>", "size": 3},
    {"version": "2.2-beta", "build": 22, "channel": "beta", "download_page": "https://vorla.example/beta"}]})";
  const auto releases = verifiedReleases(crypto, feed, signer.sign(feed), signer.publicKey);
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0], (Release{"2.1", 21, std::nullopt, "https://vorla.example/download", "<b>Faster</b>"}));
  EXPECT_EQ(releases[1], (Release{"2.2-beta", 22, "beta", "https://vorla.example/beta", ""}));

  struct Case {
    const char* what;
    std::string feed;
    std::string signature;
  };
  // The first "21," in the text is the build of release 2.1, as its version is written with a dot.
  // Replacing two characters turns build 21 into 99 and keeps the comma, so the feed is still
  // valid JSON.
  const std::string tampered = std::string(feed).replace(feed.find("21,"), 2, "99");
  // An empty signature here means "sign this feed properly", so those cases get past verification
  // and must be refused for their content. The base64 case fails on length already: 64 bytes
  // become 88 characters.
  const std::vector<Case> refused = {
      {"another key's signature", feed, other.sign(feed)},
      {"a changed feed", tampered, signer.sign(feed)},
      {"a short signature", feed, signer.sign(feed).substr(0, 63)},
      {"a signature in base64", feed, platform::toBase64(platform::asBytes(signer.sign(feed)))},
      {"not JSON", "releases", signer.sign("releases")},
      {"no list", "{}", signer.sign("{}")},
      {"an http download page", R"({"releases": [{"version": "2", "build": 2, "download_page": "http://vorla.example"}]})", ""},
      {"a fractional build", R"({"releases": [{"version": "2", "build": 2.5, "download_page": "https://vorla.example"}]})", ""},
      {"no version", R"({"releases": [{"build": 2, "download_page": "https://vorla.example"}]})", ""},
      {"a channel that is a number", R"({"releases": [{"version": "2", "build": 2, "channel": 1, "download_page": "https://vorla.example"}]})", ""},
  };
  for (const auto& c : refused) {
    const std::string signature = c.signature.empty() ? signer.sign(c.feed) : c.signature;
    EXPECT_THROW(verifiedReleases(crypto, c.feed, signature, signer.publicKey), FeedError) << c.what;
  }
}

// The list mixes channels and repeats build 21 under another version text, so the expected "2.1"
// also proves that the first of two equal builds is kept.
TEST(SignedFeed, OffersTheNewestBuildOfTheDefaultOrAnAllowedChannel) {
  const std::vector<Release> releases = {
      {"2.0", 20, std::nullopt, "https://v.example/a", ""},
      {"2.1", 21, std::nullopt, "https://v.example/b", ""},
      {"2.2-beta", 22, "beta", "https://v.example/c", ""},
      {"2.3-nightly", 23, "nightly", "https://v.example/d", ""},
      {"2.1 again", 21, std::nullopt, "https://v.example/e", ""},
  };
  struct Case {
    const char* what;
    std::int64_t current;
    std::set<std::string> channels;
    std::optional<std::string> offered;
  };
  // With build 20 running and beta allowed, 21 and 22 qualify and 22 wins, while 23 is skipped for
  // its channel. With 22 running, the beta is no longer newer and nightly is not allowed, so
  // nothing is offered.
  const std::vector<Case> cases = {
      {"default channel only", 20, {}, "2.1"},
      {"beta allowed", 20, {"beta"}, "2.2-beta"},
      {"both allowed", 20, {"beta", "nightly"}, "2.3-nightly"},
      {"another channel allowed", 20, {"gamma"}, "2.1"},
      {"already on the newest default", 21, {}, std::nullopt},
      {"newer than everything", 30, {"beta", "nightly"}, std::nullopt},
      {"only the other channel is newer", 22, {"beta"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto offered = newestOffered(releases, c.current, c.channels);
    EXPECT_EQ(offered ? std::optional(offered->version) : std::nullopt, c.offered) << c.what;
  }
}

}  // namespace
}  // namespace vorla::app::updates::update_feed_test
