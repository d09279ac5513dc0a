// The update feed's stand-in: the running build's release first, each change signed anew with
// its key, and the added releases as its saved state.

#include <gtest/gtest.h>

#include <sodium.h>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/random.hpp"
#include "testing/updates/updates_stand_in.hpp"

namespace vorla::localservices::updates_stand_in_test {
namespace {

// Checks the bytes now served against the public key, as a client would. The length is compared
// first because the verify call reads crypto_sign_BYTES from the pointer whatever the string
// holds.
bool verifies(const UpdatesStandIn& standIn) {
  const auto key = platform::fromBase64(standIn.publicKeyBase64());
  const std::string feed = standIn.feed();
  const std::string signature = standIn.signature();
  return signature.size() == crypto_sign_BYTES &&
         crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(feed.data()), feed.size(), key.data()) == 0;
}

// Parses the feed back into releases, so the tests compare values and order, not the JSON's
// layout.
std::vector<FeedRelease> releasesOf(const UpdatesStandIn& standIn) {
  std::vector<FeedRelease> releases;
  const auto feed = nlohmann::ordered_json::parse(standIn.feed());
  for (const auto& release : feed.at("releases")) releases.push_back(feedReleaseFrom(release));
  return releases;
}

TEST(UpdatesStandIn, ServesTheRunningBuildThenTheAddedReleasesEachSigned) {
  const platform::Bytes seed = platform::randomBytes(32);
  UpdatesStandIn standIn(makeCertificate(), seed);
  // rfind with position 0 is a prefix test; the port after the colon varies.
  EXPECT_EQ(standIn.feedUrl().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(releasesOf(standIn), std::vector<FeedRelease>{UpdatesStandIn::runningBuild()});
  EXPECT_TRUE(verifies(standIn));

  const FeedRelease beta{"9.1-beta", 910, "beta", "https://vorla.example/beta", "Notes"};
  standIn.setReleases({beta});
  EXPECT_EQ(releasesOf(standIn), (std::vector<FeedRelease>{UpdatesStandIn::runningBuild(), beta}));
  EXPECT_TRUE(verifies(standIn));
  // The extra space leaves the JSON's meaning as it was, but the signature covers bytes, so it no
  // longer matches.
  standIn.serveRaw(standIn.feed() + " ", standIn.signature());
  EXPECT_FALSE(verifies(standIn));

  // The certificate is new and only the seed is shared, so the signing key depends on the seed
  // alone.
  UpdatesStandIn restarted(makeCertificate(), seed);
  EXPECT_EQ(restarted.publicKeyBase64(), standIn.publicKeyBase64()) << "the same seed, the same key";
  // standIn still serves the altered feed here. Its state comes from the list of added releases,
  // not from the served bytes, so beta is carried over and signed anew.
  restarted.loadState(standIn.saveState());
  EXPECT_EQ(standIn.saveState()["releases"].size(), 1u) << "the running build's release is not saved";
  EXPECT_EQ(releasesOf(restarted), (std::vector<FeedRelease>{UpdatesStandIn::runningBuild(), beta}));
  EXPECT_TRUE(verifies(restarted));
  // A release with no build number is refused, and so is a state that is not an object.
  EXPECT_THROW(restarted.loadState({{"releases", {{{"version", "1"}}}}}), std::runtime_error);
  EXPECT_THROW(restarted.loadState(nlohmann::ordered_json::array()), std::runtime_error);
}

}  // namespace
}  // namespace vorla::localservices::updates_stand_in_test
