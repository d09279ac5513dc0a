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

Json call(LocalServices& services, const std::string& token, const std::string& procedure, const Json& body,
          int& status) {
  httplib::Client client(services.backend().url());
  auto answered = client.Post("/rest/v1/rpc/" + procedure,
                              httplib::Headers{{"apikey", services.publishableKey()}, {"Authorization", "Bearer " + token}},
                              body.dump(), "application/json");
  if (!answered) return nullptr;
  status = answered->status;
  return Json::parse(answered->body, nullptr, false);
}

TEST(LocalServicesFamilySetup, RestartsAccountStatusesAndEpochCommitsAreKeptAcrossARestart) {
  const auto folder = std::filesystem::temp_directory_path() / ("epoch-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::string device = "11111111-2222-4333-8444-555555555555";
  const Json restart{{"restarted", true}, {"family_id", kFamily}, {"restarted_at", "2026-02-01T00:00:00Z"}};
  std::string account;
  {
    LocalServices services(LocalServicesOptions{.stateDirectory = folder});
    const Json session = services.backend().issueSession("ada@example.test");
    const std::string token = session["access_token"];
    account = session["user"]["id"];
    services.familySetup().setRestart(account, restart);
    services.familySetup().setAccountStatus(account, Json{{"account_id", account}, {"initialized", true}});
    services.spaces().reader(account, {device, kFamily, std::nullopt});
    services.spaces().spaceStatus(kFamily, {false, 0, 3, Json::array()});
    int status = 0;
    const Json commit{{"p_space_id", kFamily},
                      {"p_operation_id", "99999999-8888-4777-8666-555555555555"},
                      {"p_expected_epoch", 0},
                      {"p_expected_revision", 2},
                      {"p_envelopes", Json::array({Json{{"key_id", device}, {"kind", 1}, {"ciphertext", "abcd"}}})}};
    call(services, token, "epoch_commit", commit, status);
    EXPECT_EQ(status, 409);
    Json right = commit;
    right["p_expected_revision"] = 3;
    call(services, token, "epoch_commit", right, status);
    EXPECT_EQ(status, 200);
    services.spaces().setEpochCommitMode(SpaceRecordStandIn::EpochCommitMode::RUNNER_OWNED);
    right["p_expected_epoch"] = 1;
    const Json refused = call(services, token, "epoch_commit", right, status);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(refused["message"], "epoch_runner_owned");
    EXPECT_TRUE(services.stop());
  }
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  const std::string token = again.backend().issueSession("ada@example.test")["access_token"];
  int status = 0;
  EXPECT_EQ(call(again, token, "family_restart_status", Json::object(), status), restart);
  // The status as set, naming the session that asked.
  const Json accountStatus = call(again, token, "account_status", Json::object(), status);
  EXPECT_EQ(accountStatus["initialized"], true);
  EXPECT_TRUE(accountStatus["session_id"].is_string());
  const Json envelope = call(again, token, "envelope_get", Json{{"p_space_id", kFamily}, {"p_epoch", 1}}, status);
  EXPECT_EQ(envelope["ciphertext"], "abcd");
  EXPECT_EQ(call(again, token, "space_status", Json{{"p_space_id", kFamily}}, status)["epoch"], 1);
  EXPECT_EQ(again.spaces().epochOperations(), std::vector<std::string>{"99999999-8888-4777-8666-555555555555"});
  again.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorla::localservices
