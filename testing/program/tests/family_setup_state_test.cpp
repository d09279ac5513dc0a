// The family setup stand-in inside every stand-in: the runner state a test sets is answered over
// the backend's procedures and comes back after a restart on the same state directory.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "testing/program/local_services.hpp"

namespace vorla::localservices {
namespace {

using Json = nlohmann::ordered_json;

const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";

Json runnerStatus(LocalServices& services, const std::string& token, int& status) {
  httplib::Client client(services.backend().url());
  auto answered = client.Post("/rest/v1/rpc/runner_status",
                              httplib::Headers{{"apikey", services.publishableKey()}, {"Authorization", "Bearer " + token}},
                              Json{{"p_family_id", kFamily}}.dump(), "application/json");
  if (!answered) return nullptr;
  status = answered->status;
  return Json::parse(answered->body, nullptr, false);
}

TEST(LocalServicesFamilySetup, RunnerStateIsAnsweredAndKeptAcrossARestart) {
  const auto folder = std::filesystem::temp_directory_path() / ("family-setup-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const FamilySetupStandIn::RunnerIdentity runner{"11111111-2222-4333-8444-555555555555",
                                                  "66666666-7777-4888-9999-aaaaaaaaaaaa", std::string(64, 'a'),
                                                  std::string(64, 'b')};
  {
    LocalServices services(LocalServicesOptions{.stateDirectory = folder});
    const std::string token = services.backend().issueSession("ada@example.test")["access_token"];
    int status = 0;
    runnerStatus(services, token, status);
    EXPECT_EQ(status, 404);
    services.familySetup().setRunner(kFamily, {4, runner, true});
    const Json reply = runnerStatus(services, token, status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply["generation"], 4);
    EXPECT_EQ(reply["enrollment_id"], runner.enrollmentId);
    EXPECT_EQ(services.familySetup().calls("runner_status").size(), 2u);
    EXPECT_TRUE(services.stop());
  }
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  const std::string token = again.backend().issueSession("ada@example.test")["access_token"];
  int status = 0;
  const Json reply = runnerStatus(again, token, status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["signing_public_key"], runner.signingPublicKey);
  EXPECT_EQ(reply["space_writable"], true);
  again.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorla::localservices
