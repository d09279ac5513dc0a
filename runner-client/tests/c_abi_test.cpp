/*
 * Exercises the C functions and the helpers beneath them, mostly by comparing replies as exact
 * text. Where a cache folder or a failing transport has to be observed, a test builds its own
 * gateway and passes it to the helpers. The process-wide gateway outlives the single test, so the
 * expected "absent" for host_release relies on no earlier test in the process having verified a
 * host.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "runner-client/main/exports.hpp"
#include "runner-client/main/vorla_runner_client.h"
#include "testing/runner/publisher.hpp"

namespace vorla::runnerclient::c_abi_test {

// The loopback stand-ins of the runner host and the list origin.
using namespace vorla::localservices;
namespace {

// Runs a request through the exported function of the process-wide gateway. Only requests
// that are answered without any network traffic are used here.
std::string exported(const std::string& request) {
  char* reply = vorla_runner_call(request.data(), request.size());
  EXPECT_NE(reply, nullptr);
  // Copied before the release, after which the reply must not be read.
  std::string text = reply;
  vorla_runner_free(reply);
  return text;
}

TEST(CInterface, RequestsThatFailDecodingOrPointElsewhere) {
  char* reply = vorla_runner_call(nullptr, 0);
  EXPECT_STREQ(reply, R"({"error":"protocol"})");
  vorla_runner_free(reply);

  // 3145729 is 3 MiB plus one byte. Two braces followed by spaces are still a JSON object, so
  // length alone decides: one byte less and the text is decoded and answered just like {}.
  std::string huge(3145729, ' ');
  huge.replace(0, 2, "{}");
  EXPECT_EQ(exported(huge), R"({"error":"protocol"})");
  huge.pop_back();
  EXPECT_EQ(exported(huge), R"({"error":"untrusted"})");  // accepted for decoding

  struct Case {
    std::string request, reply;
  };
  // The two errors tell the stages apart: "untrusted" means the request was decoded but its
  // endpoint is not the runner's, "protocol" that it could not be decoded or breaks a rule of its
  // operation. White space after the object is fine; a second object or a letter is not.
  for (const Case& c : std::vector<Case>{
           {"{}", R"({"error":"untrusted"})"},
           {"null", R"({"error":"untrusted"})"},
           {"{} \n\t", R"({"error":"untrusted"})"},
           {R"({"endpoint":null,"operation":null,"body":null})", R"({"error":"untrusted"})"},
           {R"({"endpoint":"https://elsewhere.example","operation":"command","body":""})", R"({"error":"untrusted"})"},
           {R"({"extra":""})", R"({"error":"protocol"})"},
           {"{}{}", R"({"error":"protocol"})"},
           {"{} x", R"({"error":"protocol"})"},
           {R"({"endpoint":1})", R"({"error":"protocol"})"},
           {R"({"body":true})", R"({"error":"protocol"})"},
           {"[]", R"({"error":"protocol"})"},
           {"", R"({"error":"protocol"})"},
           {R"({"operation":"router_check","endpoint":"https://runner.vorla.app","body":""})", R"({"error":"protocol"})"},
           {R"({"operation":"router_check","body":"not base64"})", R"({"error":"protocol"})"},
           {R"({"operation":"router_check","body":"e30="})", R"({"error":"protocol"})"},
           {R"({"operation":"host_release","endpoint":"x"})", R"({"error":"protocol"})"},
           {R"({"operation":"host_release","body":"e30="})", R"({"error":"protocol"})"},
           {R"({"operation":"host_release"})", R"({"error":"absent"})"},
       })
    EXPECT_EQ(exported(c.request), c.reply) << c.request;
}

TEST(CInterface, CallerBufferStaysUnchanged) {
  std::string request = R"({"endpoint":"","operation":"warm","body":"AAAA"})";
  std::string copy = request;
  // The gateway works on a copy made by callGateway, so the caller's bytes must come out unchanged
  // whatever the reply is.
  char* reply = vorla_runner_call(request.data(), request.size());
  EXPECT_EQ(request, copy);
  vorla_runner_free(reply);
}

// The version of the list held in a cache file, or absent when there is none.
std::optional<std::uint64_t> cachedVersion(const std::filesystem::path& file, const Bytes& anchor) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Verification throws on a file that is not a list signed under this anchor, so a damaged file
  // fails the test instead of passing for a missing one.
  return Scheme::v2().verify(bytesOf(bytes), anchor).document.version;
}

TEST(CInterface, ConfigureSetsTheCacheFolder) {
  auto anchor = SigningKey::generate();
  // The test keeps its own hold on the policy it gives the gateway, so it can hand lists to the
  // policy directly and watch what reaches the folder. No fetch function is given.
  auto policy = std::make_shared<Policy>(Scheme::v2(), anchor.publicKey, nullptr);
  Gateway gateway(GatewaySettings{}, nullptr, policy);
  // The process id keeps test runs going on at the same time apart; clearing the folder first
  // removes what an earlier run with the same id may have left.
  const std::filesystem::path dir = ::testing::TempDir() + "vorla-runner-client-configure-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  // Neither the directory nor its subfolder exists yet, so configuring has to create both.
  const auto file = dir / "folder" / Scheme::v2().cacheFileName();
  auto accept = [&](std::uint64_t version) { policy->accept(Scheme::v2().sign(sampleDocument(version), anchor.secretKey)); };

  accept(1);
  configureGateway(gateway, nullptr);  // no folder yet, and NULL sets none
  EXPECT_FALSE(std::filesystem::exists(dir));
  configureGateway(gateway, file.parent_path().c_str());  // the held list moves in at once
  EXPECT_EQ(cachedVersion(file, anchor.publicKey), 1u);
  configureGateway(gateway, nullptr);  // keeps the folder
  accept(2);
  EXPECT_EQ(cachedVersion(file, anchor.publicKey), 2u);
  configureGateway(gateway, "");  // turns the cache off
  accept(3);
  // Version 3 was accepted but not written, and turning the cache off did not delete the file,
  // which still holds version 2.
  EXPECT_EQ(cachedVersion(file, anchor.publicKey), 2u);
  std::filesystem::remove_all(dir);
}

TEST(CInterface, ExportedConfigureToleratesAnything) {
  const std::string dir = ::testing::TempDir() + "vorla-runner-client-configure";
  // Ends with the empty text so that the process-wide gateway is left with its cache off for later
  // tests.
  for (const char* directory : {static_cast<const char*>(nullptr), "", dir.c_str(), ""}) {
    vorla_runner_configure(directory);
    // The process-wide gateway still answers afterwards.
    EXPECT_EQ(exported(R"({"operation":"host_release"})"), R"({"error":"absent"})") << (directory ? directory : "NULL");
  }
}

TEST(CInterface, FallbackReplyIsRecognisedByFree) {
  EXPECT_STREQ(fallbackReply(), R"({"error":"untrusted"})");
  // The text is static, so passing it on to std::free would be undefined behaviour; freeReply has
  // to know it by its address.
  freeReply(const_cast<char*>(fallbackReply()));
  freeReply(nullptr);
}

// An attestation client whose transport fails with something no operation expects.
class ExplodingAttestation : public IAttestationClient {
 public:
  AttestationHandle handle(const std::string& host, const std::string& repository) override { return {host, repository}; }
  std::shared_ptr<IRoundTripper> transport(const AttestationHandle&, VerificationBuilder, KeyRejectionTest) override {
    // Counted before the throw, so the test can tell that a call got this far.
    ++made;
    // An int matches no handler for std::exception, which leaves catch (...) as the one that can
    // stop it.
    throw 42;
  }
  std::shared_ptr<IRoundTripper> pinnedRoundTripper(const std::string&) override { return nullptr; }
  int made = 0;
};

TEST(CInterface, UnexpectedFailureIsUntrustedAndFreesTheSlot) {
  auto anchor = SigningKey::generate();
  Bytes list = Scheme::v2().sign(sampleDocument(1), anchor.secretKey);
  // Supplies a valid signed list, so that a call gets past the list and reaches the transport.
  auto policy = std::make_shared<Policy>(Scheme::v2(), anchor.publicKey, [&](const ContextPtr&) { return list; });
  auto attestation = std::make_shared<ExplodingAttestation>();
  GatewaySettings settings;
  settings.runnerOrigin = "https://127.0.0.1:1";
  Gateway gateway(settings, attestation, policy);
  // The endpoint repeats the configured origin exactly. With any other, the reply would also be
  // "untrusted", but without touching the transport.
  std::string request = R"({"endpoint":"https://127.0.0.1:1","operation":"host","body":""})";
  for (int i = 0; i < 6; ++i) {
    char* reply = callGateway(gateway, request.data(), request.size());
    EXPECT_STREQ(reply, R"({"error":"untrusted"})");
    freeReply(reply);
  }
  // The replies alone cannot show where a call failed. Six attempts at a transport prove that each
  // call came through and that no earlier failure blocked a later one.
  EXPECT_EQ(attestation->made, 6);
}

}  // namespace
}  // namespace vorla::runnerclient::c_abi_test
