/*
 * Builds the release feed as JSON, signs its exact bytes and serves both over TLS. Each change to
 * the added releases goes through publishLocked, which rebuilds the feed and signature together
 * under the mutex that the request handlers also take. Raw bytes replace only what is served and
 * leave the list of added releases alone, so saving, loading and the next publish work from that
 * list. The constructor needs its order: sodium, seed check, key pair, first publish, then the
 * routes.
 */
#include "testing/updates/updates_stand_in.hpp"

#include <sodium.h>

#include <stdexcept>

#include "platform/bundle/bundle_info.hpp"
#include "platform/bytes/base64.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::localservices {

using Json = nlohmann::ordered_json;

Json toJson(const FeedRelease& release) {
  Json json = Json::object();
  json["version"] = release.version;
  json["build"] = release.build;
  // An absent channel and empty notes are left out of the JSON, and feedReleaseFrom reads a
  // missing key back as the same default, so a release survives the round trip.
  if (release.channel) json["channel"] = *release.channel;
  json["download_page"] = release.downloadPage;
  if (!release.notes.empty()) json["notes"] = release.notes;
  return json;
}

FeedRelease feedReleaseFrom(const Json& json) {
  try {
    FeedRelease release;
    release.version = json.at("version").get<std::string>();
    release.build = json.at("build").get<std::int64_t>();
    if (json.contains("channel")) release.channel = json.at("channel").get<std::string>();
    release.downloadPage = json.at("download_page").get<std::string>();
    if (json.contains("notes")) release.notes = json.at("notes").get<std::string>();
    return release;
  } catch (const nlohmann::json::exception& e) {
    // A missing key and a value of the wrong type both end up here. The JSON library's exceptions
    // do not derive from std::runtime_error, so callers that expect that type depend on this
    // conversion.
    throw std::runtime_error(std::string("not a release: ") + e.what());
  }
}

UpdatesStandIn::UpdatesStandIn(KeyCert leaf, platform::Bytes seed, int port, int idleSeconds)
    : server_(LoopbackServer::Transport::Tls,
              LoopbackOptions{.certificate = std::move(leaf), .port = port, .idleSeconds = idleSeconds}),
      publicKey_(crypto_sign_PUBLICKEYBYTES),
      secretKey_(crypto_sign_SECRETKEYBYTES) {
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  // Has to come before the key pair is made, which reads crypto_sign_SEEDBYTES from the pointer
  // without knowing its length.
  if (seed.size() != crypto_sign_SEEDBYTES) throw std::invalid_argument("a signing seed of the wrong size");
  crypto_sign_seed_keypair(publicKey_.data(), secretKey_.data(), seed.data());
  {
    // The first feed is published before the routes exist, so no request can be answered with an
    // empty one.
    std::lock_guard lock(mutex_);
    publishLocked();
  }
  server_.route("GET", kFeedPath, [this](const LoggedRequest&) {
    // The reply copies the feed under the lock, so a change made at the same time cannot show up
    // half written.
    std::lock_guard lock(mutex_);
    return Reply{200, feed_, "application/json"};
  });
  server_.route("GET", std::string(kFeedPath) + ".sig", [this](const LoggedRequest&) {
    std::lock_guard lock(mutex_);
    return Reply{200, signature_, "application/octet-stream"};
  });
}

FeedRelease UpdatesStandIn::runningBuild() {
  const platform::BundleInfo bundle = platform::builtInBundleInfo();
  FeedRelease release;
  release.version = bundle.text(platform::kBundleShortVersionKey).value_or("0");
  try {
    // stoll reads the leading digits: "910" and "910.2" both give 910. Text without a number, or
    // one too large, throws and becomes 0.
    release.build = std::stoll(bundle.text(platform::kBundleVersionKey).value_or("0"));
  } catch (const std::exception&) {
    release.build = 0;
  }
  release.downloadPage = "https://" + std::string(model::WEB_SITE_HOST) + "/download";
  return release;
}

std::string UpdatesStandIn::publicKeyBase64() const { return platform::toBase64(publicKey_); }

void UpdatesStandIn::setReleases(std::vector<FeedRelease> added) {
  // Held over both steps, so no request sees the new list with the old feed.
  std::lock_guard lock(mutex_);
  added_ = std::move(added);
  publishLocked();
}

void UpdatesStandIn::serveRaw(std::string feed, std::string signature) {
  std::lock_guard lock(mutex_);
  feed_ = std::move(feed);
  signature_ = std::move(signature);
}

std::string UpdatesStandIn::feed() const {
  std::lock_guard lock(mutex_);
  return feed_;
}

std::string UpdatesStandIn::signature() const {
  std::lock_guard lock(mutex_);
  return signature_;
}

// The caller must hold mutex_. It is not taken here because a std::mutex cannot be locked twice by
// the same thread.
void UpdatesStandIn::publishLocked() {
  Json releases = Json::array();
  releases.push_back(toJson(runningBuild()));
  for (const FeedRelease& release : added_) releases.push_back(toJson(release));
  // The final newline is part of the signed bytes, so it has to be added before signing.
  feed_ = Json{{"releases", releases}}.dump(2) + "\n";
  // Sized in advance because sodium writes straight into the buffer; the length output is not
  // needed, as a detached signature has a fixed size.
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(feed_.data()), feed_.size(), secretKey_.data());
  signature_ = std::move(signature);
}

Json UpdatesStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json releases = Json::array();
  for (const FeedRelease& release : added_) releases.push_back(toJson(release));
  return Json{{"releases", releases}};
}

void UpdatesStandIn::loadState(const Json& state) {
  if (!state.is_object() || !state.contains("releases") || !state.at("releases").is_array())
    throw std::runtime_error("the updates state has no list of releases");
  // All releases are parsed into a local list first, so one bad entry throws and leaves the served
  // feed and the current list as they were. An empty list is valid and leaves just the running
  // build.
  std::vector<FeedRelease> added;
  for (const Json& release : state.at("releases")) added.push_back(feedReleaseFrom(release));
  // setReleases takes the lock itself, so it must not be held here.
  setReleases(std::move(added));
}

}  // namespace vorla::localservices
