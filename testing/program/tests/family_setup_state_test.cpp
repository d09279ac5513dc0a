// The family setup stand-in inside every stand-in: the runner state a test sets is answered over
// the backend's procedures and comes back after a restart on the same state directory.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/program/local_services.hpp"

namespace vorla::localservices::family_setup_state_test {
namespace {

using Json = nlohmann::ordered_json;

// Some tests pass this same id as `p_space_id`, so the family and its space share one id
// throughout.
const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";

// Asks as the session's user and returns the parsed body. `status` is written when an HTTP answer
// arrived; on a transport failure the result is null and `status` keeps the value of the caller's
// previous call. A body that is not JSON becomes a discarded value instead of an exception.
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
  // The process id keeps test processes running side by side out of each other's folder. What an
  // earlier process with the same id may have left is removed before use, since saved state would
  // change the first answers.
  const auto folder = std::filesystem::temp_directory_path() / ("family-setup-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  // The two 64-character values differ, so the comparison of `signing_public_key` after the
  // restart would notice one standing in for the other.
  const FamilySetupStandIn::RunnerIdentity runner{"11111111-2222-4333-8444-555555555555",
                                                  "66666666-7777-4888-9999-aaaaaaaaaaaa", std::string(64, 'a'),
                                                  std::string(64, 'b')};
  {
    // The first instance lives in a block of its own, so it is stopped and destroyed before a
    // second one opens the same folder.
    LocalServices services(LocalServicesOptions{.stateDirectory = folder});
    const std::string token = services.backend().issueSession("ada@example.test")["access_token"];
    int status = 0;
    // No runner is set for the family yet, which the procedure answers with 404, not with an empty
    // status.
    runnerStatus(services, token, status);
    EXPECT_EQ(status, 404);
    // Generation 4, the runner's identity, and the flag that is answered as `space_writable`.
    services.familySetup().setRunner(kFamily, {4, runner, true});
    const Json reply = runnerStatus(services, token, status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply["generation"], 4);
    EXPECT_EQ(reply["enrollment_id"], runner.enrollmentId);
    // The call answered with 404 is counted like the one answered with 200, which makes two.
    EXPECT_EQ(services.familySetup().calls("runner_status").size(), 2u);
    EXPECT_TRUE(services.stop());
  }
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  // No runner is set on this instance, so the answers below have to come from the folder.
  const std::string token = again.backend().issueSession("ada@example.test")["access_token"];
  int status = 0;
  const Json reply = runnerStatus(again, token, status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["signing_public_key"], runner.signingPublicKey);
  EXPECT_EQ(reply["space_writable"], true);
  again.stop();
  std::filesystem::remove_all(folder);
}

// The same contract as `runnerStatus` for a procedure given by name: null without an HTTP answer,
// and `status` then left as it was. A test that reuses one `status` variable therefore sees the
// previous code after a failed connection.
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
    // The device registered here is the `key_id` of the envelope committed below. After the
    // restart `envelope_get` names a space and an epoch but no key, and the envelope still has to
    // be found for this account.
    services.spaces().reader(account, {device, kFamily, std::nullopt});
    // The space starts at epoch 0 and revision 3. The commit below expects epoch 0 and revision 2,
    // so it is refused with 409 for the revision alone; with revision 3 it is accepted.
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
    // The accepted commit moved the space from epoch 0 to 1. Naming 1 here keeps an outdated epoch
    // from being the cause of the refusal, and the message checked below pins it on the mode.
    right["p_expected_epoch"] = 1;
    const Json refused = call(services, token, "epoch_commit", right, status);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(refused["message"], "epoch_runner_owned");
    EXPECT_TRUE(services.stop());
  }
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  const std::string token = again.backend().issueSession("ada@example.test")["access_token"];
  int status = 0;
  // `ordered_json` compares objects member by member in their order, so the answer has to keep the
  // key order of `restart` as well as its values.
  EXPECT_EQ(call(again, token, "family_restart_status", Json::object(), status), restart);
  // The status as set, naming the session that asked.
  const Json accountStatus = call(again, token, "account_status", Json::object(), status);
  EXPECT_EQ(accountStatus["initialized"], true);
  EXPECT_TRUE(accountStatus["session_id"].is_string());
  // Epoch 1 is the one the accepted commit made out of the expected epoch 0.
  const Json envelope = call(again, token, "envelope_get", Json{{"p_space_id", kFamily}, {"p_epoch", 1}}, status);
  EXPECT_EQ(envelope["ciphertext"], "abcd");
  EXPECT_EQ(call(again, token, "space_status", Json{{"p_space_id", kFamily}}, status)["epoch"], 1);
  // Three commits were sent under this operation id and one was accepted, so the id is listed
  // once: the refusals with 409 and 403 add no entry.
  EXPECT_EQ(again.spaces().epochOperations(), std::vector<std::string>{"99999999-8888-4777-8666-555555555555"});
  again.stop();
  std::filesystem::remove_all(folder);
}


// Splits at each newline and keeps empty pieces: "a\nb" gives "a" and "b", "a\n" gives "a" and an
// empty line, and an empty text gives one empty line. The line counts checked below therefore
// include a last line that is empty.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    // For a text ending in a newline this equals the text's size, which `substr` accepts and
    // answers with an empty string; one past that would throw.
    start = end + 1;
  }
}

// Two computers of one account: an enrollment begun on the first names the first's device,
// although the second asked for its device later.
TEST(LocalServicesFamilySetup, TheEnrollmentChallengeNamesTheCallingSessionsDevice) {
  const auto folder = std::filesystem::temp_directory_path() / ("enrollment-device-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  LocalServices services(LocalServicesOptions{.stateDirectory = folder});
  // Both sessions are issued for one address, so they share an account and the id taken from the
  // first serves for both.
  const Json first = services.backend().issueSession("ada@example.test");
  const Json second = services.backend().issueSession("ada@example.test");
  const std::string account = first["user"]["id"];
  services.familySetup().setRunner(kFamily, {0, std::nullopt, true});
  // The status names no `device_key_id`, so the device in the challenge has to come from what the
  // calling session requested.
  services.familySetup().setAccountStatus(account, Json{{"account_id", account}, {"initialized", true}});
  const std::vector<std::pair<std::string, std::string>> devices{
      {first["access_token"], "11111111-2222-4333-8444-555555555555"},
      {second["access_token"], "22222222-2222-4333-8444-555555555555"}};
  int status = 0;
  for (const auto& [token, key] : devices) {
    // The public key is `\x` and 64 hex digits, 32 bytes in the text form of a bytea. Its digit is
    // the first character of the key id, so the two devices get different keys.
    call(services, token, "device_request", Json{{"p_key_id", key}, {"p_public_key", "\\x" + std::string(64, key[0])}},
         status);
    ASSERT_EQ(status, 200) << key;
  }
  const Json begin{{"p_family_id", kFamily},
                   {"p_enrollment_id", "66666666-7777-4888-9999-aaaaaaaaaaaa"},
                   {"p_installation_id", "88888888-7777-4888-9999-aaaaaaaaaaaa"},
                   {"p_signing_public_key", std::string(64, 'a')},
                   {"p_encryption_public_key", std::string(64, 'b')},
                   {"p_expected_generation", 0},
                   {"p_host_id", "host-1"}};
  // The second begin repeats the expected generation 0 and is accepted too: beginning an
  // enrollment does not advance the generation.
  for (const auto& [token, key] : devices) {
    const Json reply = call(services, token, "runner_enrollment_begin", begin, status);
    ASSERT_EQ(status, 200) << key;
    const auto lines = linesOf(reply["challenge"].get<std::string>());
    // An assertion that ends the test, because the index below must not reach past a shorter list.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[9], key);
  }
  EXPECT_TRUE(services.stop());
  std::filesystem::remove_all(folder);
}

TEST(LocalServicesFamilySetup, EnrollmentsAndProposedGrantsAreCheckedAndKeptAcrossARestart) {
  const auto folder = std::filesystem::temp_directory_path() / ("runner-enrollment-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::string device = "11111111-2222-4333-8444-555555555555";
  const std::string enrollment = "66666666-7777-4888-9999-aaaaaaaaaaaa";
  const std::string recipient = "77777777-7777-4888-9999-aaaaaaaaaaaa";
  const std::string space = "22222222-89ab-4cde-8f01-23456789abcd";
  const Json begin{{"p_family_id", kFamily},
                   {"p_enrollment_id", enrollment},
                   {"p_installation_id", "88888888-7777-4888-9999-aaaaaaaaaaaa"},
                   {"p_signing_public_key", std::string(64, 'a')},
                   {"p_encryption_public_key", std::string(64, 'b')},
                   {"p_expected_generation", 0},
                   {"p_host_id", "host-1"}};
  std::string account;
  {
    LocalServices services(LocalServicesOptions{.stateDirectory = folder});
    const Json session = services.backend().issueSession("ada@example.test");
    const std::string token = session["access_token"];
    account = session["user"]["id"];
    services.familySetup().setRunner(kFamily, {0, std::nullopt, true});
    int status = 0;

    // The challenge names the session's device: none active, none issued.
    services.familySetup().setAccountStatus(account, Json{{"account_id", account}, {"initialized", true}});
    EXPECT_EQ(call(services, token, "runner_enrollment_begin", begin, status)["message"], "device_not_active");
    EXPECT_EQ(status, 409);
    // Replaces the status set before, now with an active device. The session itself still has
    // requested none, so this is the device the challenge has to name.
    services.familySetup().setAccountStatus(
        account, Json{{"account_id", account}, {"initialized", true}, {"device_key_id", device}});
    Json moved = begin;
    // The family stands at generation 0, so expecting 1 is refused. The change is made on a copy,
    // which leaves `begin` valid for the accepted call after it.
    moved["p_expected_generation"] = 1;
    EXPECT_EQ(call(services, token, "runner_enrollment_begin", moved, status)["message"], "generation_changed");
    EXPECT_EQ(status, 409);
    const Json reply = call(services, token, "runner_enrollment_begin", begin, status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply["enrollment_id"], enrollment);
    const auto lines = linesOf(reply["challenge"].get<std::string>());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "vorla-runner-enrollment-v1");
    EXPECT_EQ(lines[1], enrollment);
    EXPECT_EQ(lines[6], "0");
    EXPECT_EQ(lines[8], account);
    EXPECT_EQ(lines[9], device);
    EXPECT_EQ(lines[10], "host-1");

    // A proposed grant is answered as pending; a grant set that does not match it is refused.
    services.familySetup().proposeGrant({account, enrollment, space, recipient, std::string(64, 'c'), 2, 5});
    // The grant was proposed with epoch 2 and authority revision 5. Its own revision starts at 1,
    // which is what a set has to expect.
    const Json grant = call(services, token, "runner_personal_status", Json{{"p_enrollment_id", enrollment}}, status);
    EXPECT_EQ(grant["state"], "pending");
    EXPECT_EQ(grant["revision"], 1);
    EXPECT_EQ(grant["scopes"], Json::array());
    // One entry for each epoch from 1 to the grant's 2. Leaving out the second makes the history
    // incomplete, and a set without scopes must carry none.
    const Json history = Json::array({Json{{"epoch", 1}, {"ciphertext", "00"}}, Json{{"epoch", 2}, {"ciphertext", "01"}}});
    // Agrees with the proposed grant in revision, recipient, key and authority revision. The body
    // and signature are one zero byte each and do not verify, so the unedited set gets as far as
    // `list_unverified`.
    const Json set{{"p_enrollment_id", enrollment},
                   {"p_expected_grant_revision", 1},
                   {"p_recipient_key_id", recipient},
                   {"p_expected_public_key", "\\x" + std::string(64, 'c')},
                   {"p_scopes", Json::array({"linked_integrations", "personal_context"})},
                   {"p_expected_authority_revision", 5},
                   {"p_history", history},
                   {"p_body", "\\x00"},
                   {"p_signature", "\\x00"}};
    struct Case {
      std::string name;
      std::function<void(Json&)> edit;
      int status;
      std::string message;
    };
    // Each edit changes one member, and the last changes nothing. As the body never verifies, the
    // other messages also show that those checks come before the list's verification.
    const std::vector<Case> cases = {
        {"stale revision", [](Json& p) { p["p_expected_grant_revision"] = 0; }, 409, "grant_changed"},
        {"other key", [](Json& p) { p["p_expected_public_key"] = "\\x" + std::string(64, 'd'); }, 409, "grant_changed"},
        {"other authority", [](Json& p) { p["p_expected_authority_revision"] = 4; }, 409, "grant_changed"},
        {"an epoch short", [](Json& p) { p["p_history"].erase(1); }, 400, "history_incomplete"},
        {"history on a revocation", [](Json& p) { p["p_scopes"] = Json::array(); }, 400, "history_unexpected"},
        {"not a list version", [](Json&) {}, 400, "list_unverified"},
    };
    for (const auto& c : cases) {
      // A fresh copy for each case, so one edit does not carry over into the next.
      Json p = set;
      c.edit(p);
      EXPECT_EQ(call(services, token, "list_runner_personal_grant_set", p, status)["message"], c.message) << c.name;
      EXPECT_EQ(status, c.status) << c.name;
    }
    // The same answer as before the refused sets, so none of them moved the revision or the state.
    EXPECT_EQ(call(services, token, "runner_personal_status", Json{{"p_enrollment_id", enrollment}}, status), grant);
    EXPECT_TRUE(services.stop());
  }
  // After a restart the begun enrollment is still pending: its activation moves the status.
  LocalServices again(LocalServicesOptions{.stateDirectory = folder});
  const std::string token = again.backend().issueSession("ada@example.test")["access_token"];
  int status = 0;
  EXPECT_EQ(call(again, token, "runner_status", Json{{"p_family_id", kFamily}}, status)["enrollment_id"], nullptr);
  EXPECT_TRUE(again.familySetup().activated(enrollment));
  // The first activation used up the pending enrollment, so a second one finds nothing to
  // activate.
  EXPECT_FALSE(again.familySetup().activated(enrollment));
  const Json runner = call(again, token, "runner_status", Json{{"p_family_id", kFamily}}, status);
  // The activation, not the begin, raised the generation from 0 to 1. The keys come from the begin
  // request made before the restart.
  EXPECT_EQ(runner["generation"], 1);
  EXPECT_EQ(runner["enrollment_id"], enrollment);
  EXPECT_EQ(runner["signing_public_key"], std::string(64, 'a'));
  EXPECT_EQ(call(again, token, "runner_personal_status", Json{{"p_enrollment_id", enrollment}}, status)["state"],
            "pending");
  again.stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorla::localservices::family_setup_state_test
