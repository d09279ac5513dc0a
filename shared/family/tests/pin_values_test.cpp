// The PIN's reply records and entry states: strict parsing, the state machine against the
// caller's monotonic clock, the failure actions and the attempt schedule.
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/values.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family::pin_values_test {
namespace {

using Json = platform::OrderedJson;

const std::string kId = "01234567-89ab-4cde-8f01-23456789abcd";
const std::string kOther = "11111111-89ab-4cde-8f01-23456789abcd";

Json statusReply() {
  return Json{{"registered", true},          {"registration_id", kId},        {"attempts", 3},
              {"retry_after_ms", 0},         {"locked", false},               {"trusted_device_count", 2},
              {"password_backup_present", false}, {"personal_space_id", kOther}, {"personal_epoch", 1},
              {"personal_authority_revision", 0}};
}

Json materialReply() {
  return Json{{"account_id", kId},
              {"device_key_id", kOther},
              {"device_public_key", std::string(64, 'a')},
              {"registration_id", kId},
              {"blob", std::string(216, 'b')},
              {"recovery_key_id", kOther},
              {"recovery_public_key", std::string(64, 'c')},
              {"proof_envelope", std::string(240, 'd')},
              {"attempts", 3},
              {"retry_after_ms", 0},
              {"locked", false},
              {"has_trusted_devices", true},
              {"password_recovery_available", false},
              {"family_id", kOther},
              {"runner",
               Json{{"enrollment_id", kId}, {"installation_id", kOther}, {"generation", 2},
                    {"signing_public_key", "s"}, {"encryption_public_key", "e"}}}};
}

struct ReplyCase {
  std::string name;
  std::function<void(Json&)> edit;
  bool passes;
};

template <class Parse>
void expectCases(const std::vector<ReplyCase>& cases, Json (*base)(), Parse&& parse) {
  for (const auto& c : cases) {
    Json reply = base();
    c.edit(reply);
    if (c.passes) {
      EXPECT_NO_THROW(parse(reply)) << c.name;
      continue;
    }
    try {
      parse(reply);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const platform::IllegalStateError& e) {
      EXPECT_STREQ(e.what(), "Unexpected PIN response") << c.name;
    }
  }
}

TEST(PinRecords, RegistrationStatusIsReadStrictly) {
  const PinRegistrationStatus status = PinRegistrationStatus::parse(statusReply());
  EXPECT_EQ(status.attempts, 3);
  EXPECT_EQ(status.registrationId, kId);
  const std::vector<ReplyCase> cases = {
      {"attempts 25 locked", [](Json& r) { r["attempts"] = 25; r["locked"] = true; }, true},
      {"attempts 25 unlocked", [](Json& r) { r["attempts"] = 25; }, false},
      {"attempts 24 locked", [](Json& r) { r["attempts"] = 24; r["locked"] = true; }, false},
      {"attempts 26", [](Json& r) { r["attempts"] = 26; r["locked"] = true; }, false},
      {"attempts as a string", [](Json& r) { r["attempts"] = "3"; }, false},
      {"attempts as a fraction", [](Json& r) { r["attempts"] = 3.0; }, false},
      {"trusted devices 2^31 - 1", [](Json& r) { r["trusted_device_count"] = 2'147'483'647; }, true},
      {"trusted devices 2^31", [](Json& r) { r["trusted_device_count"] = 2'147'483'648LL; }, false},
      {"negative retry", [](Json& r) { r["retry_after_ms"] = -1; }, false},
      {"registered without id", [](Json& r) { r.erase("registration_id"); }, false},
      {"unregistered with id", [](Json& r) { r["registered"] = false; }, false},
      {"registered as a string", [](Json& r) { r["registered"] = "true"; }, false},
      {"upper-case id", [](Json& r) { r["registration_id"] = "01234567-89AB-4CDE-8F01-23456789ABCD"; }, false},
      {"id without hyphens", [](Json& r) { r["registration_id"] = "0123456789ab4cde8f0123456789abcd"; }, false},
      {"family id alone", [](Json& r) { r["family_id"] = kId; }, true},
      {"family epoch alone", [](Json& r) { r["family_id"] = kId; r["family_epoch"] = 1; }, false},
      {"family epoch and revision without family",
       [](Json& r) { r["family_epoch"] = 1; r["family_authority_revision"] = 1; }, false},
      {"missing personal epoch", [](Json& r) { r.erase("personal_epoch"); }, false},
      {"null personal space", [](Json& r) { r["personal_space_id"] = nullptr; }, false},
  };
  expectCases(cases, statusReply, [](const Json& r) { return PinRegistrationStatus::parse(r); });
  EXPECT_THROW(PinRegistrationStatus::parse(Json::array()), platform::IllegalStateError);
}

TEST(PinRecords, RecoveryMaterialIsReadStrictlyAndNeverPrinted) {
  const auto material = PinRecoveryMaterial::parse(materialReply());
  EXPECT_EQ(material->blob->size(), 108u);
  EXPECT_EQ(material->proofEnvelope.size(), 120u);
  EXPECT_EQ(material->runner->generation, 2);
  EXPECT_EQ(platform::toText(*material), "PinRecoveryMaterial(REDACTED)");
  const OpenRecoveryKey key(kId, platform::SecretBytes(platform::Bytes(32, 9)), platform::Bytes(32, 1));
  EXPECT_EQ(platform::toText(key), "OpenRecoveryKey(REDACTED)");

  const std::vector<ReplyCase> cases = {
      {"runner null", [](Json& r) { r["runner"] = nullptr; }, true},
      {"no registration nor blob", [](Json& r) { r.erase("registration_id"); r.erase("blob"); }, true},
      {"blob of 214", [](Json& r) { r["blob"] = std::string(214, 'b'); }, false},
      {"blob of 218", [](Json& r) { r["blob"] = std::string(218, 'b'); }, false},
      {"blob upper case", [](Json& r) { r["blob"] = "B" + std::string(215, 'b'); }, false},
      {"blob without registration", [](Json& r) { r.erase("registration_id"); }, false},
      {"device key upper case", [](Json& r) { r["device_public_key"] = std::string(64, 'A'); }, false},
      {"runner without generation", [](Json& r) { r["runner"].erase("generation"); }, false},
      {"runner key as number", [](Json& r) { r["runner"]["signing_public_key"] = 1; }, false},
      {"attempts 24 locked", [](Json& r) { r["attempts"] = 24; r["locked"] = true; }, false},
  };
  expectCases(cases, materialReply, [](const Json& r) { return PinRecoveryMaterial::parse(r); });

  Json notObject = materialReply();
  notObject["runner"] = "x";
  EXPECT_THROW(PinRecoveryMaterial::parse(notObject), platform::IllegalArgumentError);
}

TEST(PinEntryStateMachine, MaterialStatusRepliesAndTicks) {
  Json reply = materialReply();
  reply["retry_after_ms"] = 5'000;
  const auto waiting = PinEntryStates::from(*PinRecoveryMaterial::parse(reply), 100);
  EXPECT_EQ(waiting, PinEntryState(pin_entry::Waiting{5'100, 22}));
  EXPECT_EQ(platform::toText(waiting), "Waiting(untilMonotonicMs=5100, attemptsRemaining=22)");
  EXPECT_EQ(PinEntryStates::tick(waiting, 5'099), waiting);
  EXPECT_EQ(PinEntryStates::tick(waiting, 5'100), PinEntryState(pin_entry::Ready{22}));
  EXPECT_FALSE(PinEntryStates::canAttempt(waiting));
  EXPECT_EQ(PinEntryStates::from(*PinRecoveryMaterial::parse(materialReply()), 100), PinEntryState(pin_entry::Ready{22}));

  struct Case {
    std::string name;
    std::function<void(Json&)> edit;
    PinEntryState expected;
  };
  const std::vector<Case> cases = {
      {"no registration", [](Json& r) { r.erase("registration_id"); r.erase("blob"); r.erase("family_id"); },
       pin_entry::Unavailable{PinUnavailableReason::NOT_READY}},
      {"no family", [](Json& r) { r.erase("family_id"); }, pin_entry::Unavailable{PinUnavailableReason::NO_FAMILY}},
      {"runner null", [](Json& r) { r["runner"] = nullptr; }, pin_entry::Unavailable{PinUnavailableReason::NO_HOST}},
      {"locked", [](Json& r) { r["attempts"] = 25; r["locked"] = true; }, pin_entry::Locked{true}},
  };
  for (const auto& c : cases) {
    Json edited = materialReply();
    c.edit(edited);
    const auto material = PinRecoveryMaterial::parse(edited);
    EXPECT_EQ(PinEntryStates::from(*material, 0), c.expected) << c.name;
  }
  Json hostless = materialReply();
  hostless["runner"] = nullptr;
  const auto noHost = PinEntryStates::from(*PinRecoveryMaterial::parse(hostless), 0);
  EXPECT_TRUE(PinEntryStates::startOverLeads(noHost));
  EXPECT_EQ(PinEntryStates::hostless(*PinRecoveryMaterial::parse(hostless)), PinUnavailableReason::NO_HOST);

  EXPECT_EQ(PinEntryStates::fromStatus({runner::PinAttemptState::WAITING, 4, 10}, false, 7), PinEntryState(pin_entry::Waiting{17, 4}));
  EXPECT_EQ(PinEntryStates::fromStatus({runner::PinAttemptState::UNAVAILABLE, 0, 0}, false, 7),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::GUARD_MISSING}));
  EXPECT_EQ(PinEntryStates::fromStatus({runner::PinAttemptState::LOCKED, 0, 0}, true, 7), PinEntryState(pin_entry::Locked{true}));

  const auto incorrectNow = PinEntryStates::afterReply(runner::pin_attempt::Incorrect{20, 0}, false, 50);
  EXPECT_EQ(incorrectNow, PinEntryState(pin_entry::Incorrect{20, std::nullopt}));
  EXPECT_TRUE(PinEntryStates::canAttempt(incorrectNow));
  EXPECT_EQ(PinEntryStates::tick(incorrectNow, 1'000'000), incorrectNow);
  const auto incorrectLater = PinEntryStates::afterReply(runner::pin_attempt::Incorrect{19, 10}, false, 50);
  EXPECT_FALSE(PinEntryStates::canAttempt(incorrectLater));
  EXPECT_EQ(PinEntryStates::tick(incorrectLater, 60), PinEntryState(pin_entry::Ready{19}));
  EXPECT_EQ(PinEntryStates::afterReply(runner::pin_attempt::Wait{18, 0}, false, 50), PinEntryState(pin_entry::Waiting{50, 18}));
  EXPECT_EQ(PinEntryStates::afterReply(std::make_shared<const runner::pin_attempt::Released>(kId, platform::Bytes(32)),
                                       false, 0),
            PinEntryState(pin_entry::Recovering{}));
  EXPECT_EQ(PinEntryStates::tick(std::nullopt, 0), std::nullopt);
  EXPECT_FALSE(PinEntryStates::canAttempt(std::nullopt));
}

template <class E>
std::exception_ptr wrapped(const E& outer, std::exception_ptr cause) {
  try {
    std::rethrow_exception(cause);
  } catch (...) {
    try {
      std::throw_with_nested(outer);
    } catch (...) {
      return std::current_exception();
    }
  }
}

TEST(PinFailureActions, ClassifyTheFailureItself) {
  struct Case {
    std::string name;
    std::exception_ptr failure;
    bool onRecoveryRoute;
    PinFailureAction expected;
  };
  using runner::RunnerClientFailure;
  const std::vector<Case> cases = {
      {"none", nullptr, false, PinFailureAction::GENERIC},
      {"guard busy", std::make_exception_ptr(runner::RunnerGuardException(runner::RunnerGuardError::BUSY)), false,
       PinFailureAction::RETRY_AFTER_ONE_SECOND},
      {"guard mismatch", std::make_exception_ptr(runner::RunnerGuardException(runner::RunnerGuardError::COMMITMENT_MISMATCH)),
       false, PinFailureAction::DROP_LOCAL_MATERIAL},
      {"503 unknown word", std::make_exception_ptr(model::AccountRpcException(503, "whatever")), false,
       PinFailureAction::UNREACHABLE},
      {"400 stale session", std::make_exception_ptr(model::AccountRpcException(400, "reset_session_stale")), false,
       PinFailureAction::SIGN_IN_AGAIN},
      {"400 family changed", std::make_exception_ptr(model::AccountRpcException(400, "family_changed")), false,
       PinFailureAction::REBUILD_AND_RETRY_ONCE},
      {"400 no word", std::make_exception_ptr(model::AccountRpcException(400)), false, PinFailureAction::GENERIC},
      {"authorization off route", std::make_exception_ptr(runner::RunnerClientException(RunnerClientFailure::AUTHORIZATION)),
       false, PinFailureAction::REFRESH_ACCOUNT},
      {"authorization on route", std::make_exception_ptr(runner::RunnerClientException(RunnerClientFailure::AUTHORIZATION)),
       true, PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE},
      {"protocol", std::make_exception_ptr(runner::RunnerClientException(RunnerClientFailure::PROTOCOL)), false,
       PinFailureAction::GENERIC},
      {"busy runner", std::make_exception_ptr(runner::RunnerClientException(RunnerClientFailure::BUSY)), false,
       PinFailureAction::UNREACHABLE},
      {"runner replaced", std::make_exception_ptr(RunnerReplacedException()), false, PinFailureAction::UNREACHABLE},
      {"other", std::make_exception_ptr(std::runtime_error("x")), false, PinFailureAction::GENERIC},
  };
  for (const auto& c : cases) EXPECT_EQ(PinFailures::action(c.failure, c.onRecoveryRoute), c.expected) << c.name;

  // A failure caused by a list conflict blocks the entry, even when it would map to CHANGED.
  const auto blocked = wrapped(model::AccountRpcException(409, "pin_registration_changed"),
                               std::make_exception_ptr(ListConflictException()));
  EXPECT_EQ(PinFailures::action(blocked, true), PinFailureAction::REGISTRATION_CHANGED);
  EXPECT_EQ(PinEntryStates::afterFailure(blocked), PinEntryState(pin_entry::Unavailable{PinUnavailableReason::LIST_BLOCKED}));
  EXPECT_TRUE(PinEntryStates::listBlocked(std::make_exception_ptr(RecipientsUnverifiedException())));
  EXPECT_FALSE(PinEntryStates::listBlocked(std::make_exception_ptr(ListUnverifiedException())));
  EXPECT_FALSE(PinEntryStates::listBlocked(nullptr));
  EXPECT_EQ(PinEntryStates::afterFailure(std::make_exception_ptr(model::AccountRpcException(409, "pin_registration_changed"))),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::CHANGED}));
  // Only a connection's failure is UNREACHABLE; any other is FAILED.
  EXPECT_EQ(PinEntryStates::afterFailure(std::make_exception_ptr(std::runtime_error("x"))),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::FAILED}));
  EXPECT_EQ(PinEntryStates::afterFailure(std::make_exception_ptr(platform::IoError("connection refused"))),
            PinEntryState(pin_entry::Unavailable{PinUnavailableReason::UNREACHABLE}));
}

TEST(PinScheduleWaits, DoubleFromTheSixthAttempt) {
  EXPECT_EQ(PinSchedule::waitBefore(1), 0);
  EXPECT_EQ(PinSchedule::waitBefore(5), 0);
  EXPECT_EQ(PinSchedule::waitBefore(6), 60'000);
  EXPECT_EQ(PinSchedule::waitBefore(8), 240'000);
  EXPECT_EQ(PinSchedule::waitBefore(25), 31'457'280'000);
  for (int k : {0, 26}) EXPECT_THROW(PinSchedule::waitBefore(k), platform::IllegalArgumentError) << k;
}

}  // namespace
}  // namespace vorla::family::pin_values_test
