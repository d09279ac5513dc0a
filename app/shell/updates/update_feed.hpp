#pragma once
// The update feed: where the bundle says it is and which key signs it, the releases it lists,
// and the one the running build may be offered.
//
// The bundle carries two entries: "VorlaUpdateFeedURL", an https address with a host, and
// "VorlaUpdatePublicKey", standard base64 (no blanks or line breaks) of a 32-byte Ed25519 key.
// The feed at that address is a JSON object {"releases": [...]}, each release
// {"version": text, "build": integer, "channel": text (optional), "download_page": https
// address, "notes": plain text (optional)}; unknown keys are skipped. Its detached Ed25519
// signature (64 bytes, as they are) is served at the address + ".sig", and the feed's bytes are
// read only once that signature verifies.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/encryption/crypto_box.hpp"

namespace vorla::app::updates {

inline constexpr std::string_view kFeedUrlKey = "VorlaUpdateFeedURL";
inline constexpr std::string_view kPublicKeyKey = "VorlaUpdatePublicKey";
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

struct FeedConfiguration {
  std::string feedUrl;
  platform::Bytes publicKey;
  bool operator==(const FeedConfiguration&) const = default;
};

// The bundle's feed address and key when both are as described above; none otherwise.
std::optional<FeedConfiguration> feedConfiguration(const platform::BundleInfo& bundle);

// Where the feed's signature is served.
std::string signatureUrl(const std::string& feedUrl);

struct Release {
  std::string version;
  std::int64_t build = 0;
  std::optional<std::string> channel;  // none: the default channel, offered to everyone
  std::string downloadPage;
  std::string notes;
  bool operator==(const Release&) const = default;
};

// A feed that cannot be used: its signature does not verify, or it is not the format above.
class FeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The releases of a feed whose `signature` over `feed` verifies under `publicKey`. Throws
// FeedError otherwise, before reading anything of the feed.
std::vector<Release> verifiedReleases(encryption::ICryptoBox& crypto, const std::string& feed,
                                      const std::string& signature, const platform::Bytes& publicKey);

// The release with the highest build above `currentBuild` on the default channel or one of
// `allowedChannels`; the first listed among equal builds. None when there is no such release.
std::optional<Release> newestOffered(const std::vector<Release>& releases, std::int64_t currentBuild,
                                     const std::set<std::string>& allowedChannels);

}  // namespace vorla::app::updates
