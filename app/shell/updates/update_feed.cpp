/*
 * Turns the bundle's settings into a feed configuration, and a downloaded feed into releases that
 * can be offered. Bad settings give an empty result, while a bad feed throws FeedError. A feed
 * passes through in a fixed order: its signature is verified over the raw bytes, then the JSON is
 * parsed, then each release is checked, and newestOffered picks from the result. The functions
 * share no state, so a caller may run them on a worker thread.
 */
#include "app/shell/updates/update_feed.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "platform/bytes/base64.hpp"

namespace vorla::app::updates {

namespace {

// An absolute https address with a host.
bool isHttpsWithHost(const std::string& text) {
  // This grammar needs a scheme and allows no fragment, so an address ending in "#notes" is
  // refused. The scheme is compared as written, so capitals are refused too.
  const auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return false;
  return parsed->scheme() == "https" && parsed->has_authority() && !parsed->host().empty();
}

std::string textField(const nlohmann::json& release, const char* name) {
  const auto it = release.find(name);
  if (it == release.end() || !it->is_string()) throw FeedError(std::string("a release without a text \"") + name + "\"");
  return it->get<std::string>();
}

Release releaseFrom(const nlohmann::json& json) {
  if (!json.is_object()) throw FeedError("a release that is not an object");
  Release release;
  release.version = textField(json, "version");
  if (release.version.empty()) throw FeedError("a release with an empty version");
  const auto build = json.find("build");
  // The JSON type decides, not the value: 2 is accepted, while 2.5 and 2.0 are both refused as
  // floating point.
  if (build == json.end() || !build->is_number_integer()) throw FeedError("a release without an integer \"build\"");
  release.build = build->get<std::int64_t>();
  // A channel that is absent or null means the default channel, which newestOffered offers to
  // everyone.
  if (const auto channel = json.find("channel"); channel != json.end() && !channel->is_null()) {
    if (!channel->is_string()) throw FeedError("a release whose channel is not a text");
    release.channel = channel->get<std::string>();
  }
  release.downloadPage = textField(json, "download_page");
  if (!isHttpsWithHost(release.downloadPage)) throw FeedError("a release whose download page is not an https address");
  if (const auto notes = json.find("notes"); notes != json.end() && !notes->is_null()) {
    if (!notes->is_string()) throw FeedError("a release whose notes are not a text");
    release.notes = notes->get<std::string>();
  }
  return release;
}

}  // namespace

std::optional<FeedConfiguration> feedConfiguration(const platform::BundleInfo& bundle) {
  const auto url = bundle.text(kFeedUrlKey);
  // The same text is parsed again below and that result is used unchecked, which relies on this
  // test having passed.
  if (!url || !boost::urls::parse_uri_reference(*url)) return std::nullopt;
  std::optional<platform::Bytes> key;
  if (const auto text = bundle.text(kPublicKeyKey)) key = platform::tryFromBase64(*text);
  const auto parsed = boost::urls::parse_uri_reference(*url);
  if (!parsed->has_scheme() || parsed->scheme() != "https") return std::nullopt;
  if (!parsed->has_authority() || parsed->host().empty()) return std::nullopt;
  // Text that does not decode leaves the key empty and is refused here together with keys of the
  // wrong length.
  if (!key || key->size() != kPublicKeyBytes) return std::nullopt;
  return FeedConfiguration{*url, std::move(*key)};
}

// The signature lies beside the feed: feed.json is signed by feed.json.sig.
std::string signatureUrl(const std::string& feedUrl) { return feedUrl + ".sig"; }

std::vector<Release> verifiedReleases(encryption::ICryptoBox& crypto, const std::string& feed,
                                      const std::string& signature, const platform::Bytes& publicKey) {
  if (signature.size() != kSignatureBytes) throw FeedError("the feed's signature is not 64 bytes");
  const platform::Bytes signatureBytes(signature.begin(), signature.end());
  const platform::Bytes message(feed.begin(), feed.end());
  // The signature covers the exact bytes received, so even a change of white space in the feed
  // breaks it. Parsing comes after this, so unsigned text never reaches the JSON reader.
  if (!crypto.signVerifyDetached(signatureBytes, message, publicKey)) throw FeedError("the feed's signature does not verify");
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(feed);
  } catch (const nlohmann::json::exception&) {
    throw FeedError("the feed is not JSON");
  }
  if (!document.is_object()) throw FeedError("the feed is not a JSON object");
  const auto releases = document.find("releases");
  if (releases == document.end() || !releases->is_array()) throw FeedError("the feed has no list of releases");
  std::vector<Release> read;
  // One malformed release throws and refuses the whole feed, even when the others are well formed.
  for (const auto& release : *releases) read.push_back(releaseFrom(release));
  return read;
}

std::optional<Release> newestOffered(const std::vector<Release>& releases, std::int64_t currentBuild,
                                     const std::set<std::string>& allowedChannels) {
  const Release* best = nullptr;
  for (const Release& release : releases) {
    if (release.build <= currentBuild) continue;
    if (release.channel && !allowedChannels.contains(*release.channel)) continue;
    // The strict comparison keeps the first of equal builds. With 20 running and no channels
    // allowed, builds 21, 22 (beta) and 21 give the first 21.
    if (!best || release.build > best->build) best = &release;
  }
  return best ? std::optional(*best) : std::nullopt;
}

}  // namespace vorla::app::updates
