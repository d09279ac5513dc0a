#pragma once
// The update feed's stand-in: HTTPS under a given CA, serving a JSON feed of releases at
// kFeedPath and its detached Ed25519 signature (the 64 bytes as they are) at kFeedPath + ".sig",
// signed with the stand-in's own key on every change. It serves the running build's release,
// then whatever a test or the state file adds; `serveRaw` puts any bytes up instead (a feed
// that does not match its signature, say). The added releases are its saved state.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bytes/bytes.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/loopback/tls_material.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

inline constexpr const char* kFeedPath = "/updates/feed.json";

struct FeedRelease {
  std::string version;
  std::int64_t build = 0;
  std::optional<std::string> channel;
  std::string downloadPage;
  std::string notes;
  bool operator==(const FeedRelease&) const = default;
};

class UpdatesStandIn final : public SavedState {
 public:
  // Served with `leaf`, issued by the CA the client trusts, signed with the key of `seed` (32
  // bytes; std::invalid_argument otherwise), on `port` (0: a free one).
  UpdatesStandIn(KeyCert leaf, platform::Bytes seed, int port = 0, int idleSeconds = 5);

  // The running build's release (its version and build number, 0 and "0" when the build is not
  // stamped), with the product's download page.
  static FeedRelease runningBuild();

  LoopbackServer& server() { return server_; }
  std::string feedUrl() const { return server_.origin() + kFeedPath; }
  // The signing key's public half, standard base64.
  std::string publicKeyBase64() const;

  // Serves the running build's release and `added` after it, newly signed.
  void setReleases(std::vector<FeedRelease> added);
  // Serves `feed` and `signature` as they are until setReleases is called again.
  void serveRaw(std::string feed, std::string signature);
  // The feed now served and its signature.
  std::string feed() const;
  std::string signature() const;
  int fetches() const { return static_cast<int>(server_.requests(kFeedPath).size()); }

  // {"releases": [added...]}: the running build's release is never saved.
  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;

 private:
  void publishLocked();

  LoopbackServer server_;
  platform::Bytes publicKey_;
  platform::Bytes secretKey_;
  mutable std::mutex mutex_;
  std::vector<FeedRelease> added_;
  std::string feed_;
  std::string signature_;
};

// The release as the feed lists it, and back (std::runtime_error for anything else).
nlohmann::ordered_json toJson(const FeedRelease& release);
FeedRelease feedReleaseFrom(const nlohmann::ordered_json& json);

}  // namespace vorla::localservices
