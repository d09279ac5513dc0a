/*
 * Computes which state the PIN entry shows and what a caller does after a failure, from values
 * passed in and with no state kept between calls. Recovery material, a runner status or a runner
 * reply goes in with the current monotonic time, and relative waits become absolute deadlines. The
 * caller stores the returned state and passes it through tick as time moves on, because canAttempt
 * reads no clock and treats an expired deadline as still blocking. Failures take a separate path:
 * PinFailures classifies the outermost exception, and afterFailure adds what the causes reveal.
 */
#include "shared/family/pin/pin_entry_states.hpp"

#include <boost/describe/enum_to_string.hpp>

#include "platform/core/errors.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/model/account_access.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

namespace {

// Merges several lambdas into one callable for std::visit, so a variant alternative that no lambda
// accepts stops the build instead of being ignored at run time.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The switch has no default, which lets compilers warn when an enumerator is added without a case.
// The return after it covers values outside the enumerators.
PinFailureAction guardAction(runner::RunnerGuardError error) {
  switch (error) {
    case runner::RunnerGuardError::INVALID_REQUEST:
      return PinFailureAction::GENERIC;
    case runner::RunnerGuardError::NOT_AUTHORIZED:
      return PinFailureAction::REFRESH_ACCOUNT;
    case runner::RunnerGuardError::REGISTRATION_CHANGED:
      return PinFailureAction::REGISTRATION_CHANGED;
    case runner::RunnerGuardError::COMMITMENT_MISMATCH:
      return PinFailureAction::DROP_LOCAL_MATERIAL;
    case runner::RunnerGuardError::BUSY:
      return PinFailureAction::RETRY_AFTER_ONE_SECOND;
    case runner::RunnerGuardError::AUTHORITY_UNAVAILABLE:
    case runner::RunnerGuardError::STORAGE_UNAVAILABLE:
      return PinFailureAction::UNREACHABLE;
  }
  return PinFailureAction::GENERIC;
}

// Words match exactly, case included. An empty result means the word decides nothing, and the
// caller then falls back to the status code.
std::optional<PinFailureAction> backendWordAction(const std::optional<std::string>& reason) {
  if (!reason) return std::nullopt;
  if (*reason == "pin_registration_changed") return PinFailureAction::REGISTRATION_CHANGED;
  if (*reason == "authority_changed" || *reason == "family_changed") return PinFailureAction::REBUILD_AND_RETRY_ONCE;
  if (*reason == "pin_device_not_pending" || *reason == "recovery_unavailable") {
    return PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE;
  }
  if (*reason == "reset_session_stale") return PinFailureAction::SIGN_IN_AGAIN;
  return std::nullopt;
}

}  // namespace

std::int64_t PinSchedule::waitBefore(std::int32_t k) {
  if (k < 1 || k > MAX_ATTEMPTS) throw platform::IllegalArgumentError();
  // Returning here also keeps the shift below valid: it is reached only with k of 6 or more, so
  // its count is never negative. The 6 is FREE_ATTEMPTS + 1 written out, so the two must change
  // together.
  if (k <= FREE_ATTEMPTS) return 0;
  // k = 6 gives 60,000 ms, k = 7 gives 120,000 ms, and k = 25 gives 60,000 × 2^19 = 31,457,280,000
  // ms, about 364 days. That last value needs the 64-bit type of BASE_DELAY_MS.
  return BASE_DELAY_MS << (k - 6);
}

PinFailureAction PinFailures::action(const std::exception_ptr& failure, bool onRecoveryRoute) {
  // Rethrowing a null exception_ptr is undefined behaviour, so this check must stay ahead of the
  // try.
  if (!failure) return PinFailureAction::GENERIC;
  try {
    std::rethrow_exception(failure);
  } catch (const runner::RunnerGuardException& e) {
    return guardAction(e.error());
  } catch (const model::AccountRpcException& e) {
    // A known reason word outranks the status code: a 503 with "authority_changed" asks for a
    // rebuild, while a 503 with no known word counts as unreachable.
    if (auto word = backendWordAction(e.reason())) return *word;
    return e.statusCode() >= 500 ? PinFailureAction::UNREACHABLE : PinFailureAction::GENERIC;
  } catch (const runner::RunnerClientException& e) {
    if (e.failure() == runner::RunnerClientFailure::PROTOCOL) return PinFailureAction::GENERIC;
    if (e.failure() == runner::RunnerClientFailure::AUTHORIZATION) {
      // The same refusal leads to different remedies: on the recovery route the device is renewed,
      // elsewhere the account is refreshed.
      return onRecoveryRoute ? PinFailureAction::RENEW_DEVICE_AND_RETRY_ONCE : PinFailureAction::REFRESH_ACCOUNT;
    }
    return PinFailureAction::UNREACHABLE;
  } catch (const RunnerHostChangedException&) {
    return PinFailureAction::UNREACHABLE;
  } catch (...) {
    return PinFailureAction::GENERIC;
  }
}

const std::set<PinUnavailableReason>& PinEntryStates::HOSTLESS() {
  // Built once on first use, with initialisation that is thread-safe by the language rules, so the
  // returned reference stays valid for callers to keep.
  static const std::set<PinUnavailableReason> reasons{PinUnavailableReason::NO_FAMILY, PinUnavailableReason::NO_HOST};
  return reasons;
}

// The order of the checks decides which obstacle is reported when several apply: a missing
// registration hides a missing family, and a lock hides any wait. With 3 attempts used and
// retryAfterMs 5000 at time 100, the result is Waiting until 5100 with 22 attempts left. Parsed
// material has at most 25 attempts and is locked exactly at 25, so Ready and Waiting then have at
// least one left.
PinEntryState PinEntryStates::from(const PinRecoveryMaterial& material, std::int64_t nowMonotonicMs) {
  if (!material.registrationId) return pin_entry::Unavailable{PinUnavailableReason::NOT_READY};
  if (!material.familyId) return pin_entry::Unavailable{PinUnavailableReason::NO_FAMILY};
  if (!material.runner) return pin_entry::Unavailable{PinUnavailableReason::NO_HOST};
  if (material.locked) return pin_entry::Locked{material.hasTrustedDevices};
  const std::int32_t remaining = PinSchedule::MAX_ATTEMPTS - material.attempts;
  if (material.retryAfterMs < 1) return pin_entry::Ready{remaining};
  return pin_entry::Waiting{nowMonotonicMs + material.retryAfterMs, remaining};
}

PinEntryState PinEntryStates::fromStatus(const runner::PinAttemptStatus& status, bool hasTrustedDevices,
                                         std::int64_t nowMonotonicMs) {
  switch (status.state) {
    case runner::PinAttemptState::UNAVAILABLE:
      return pin_entry::Unavailable{PinUnavailableReason::GUARD_MISSING};
    case runner::PinAttemptState::READY:
      return pin_entry::Ready{status.attemptsRemaining};
    case runner::PinAttemptState::WAITING:
      // A wait of 0 still gives Waiting, with a deadline equal to now; the next tick at that time
      // or later turns it into Ready.
      return pin_entry::Waiting{nowMonotonicMs + status.retryAfterMs, status.attemptsRemaining};
    case runner::PinAttemptState::LOCKED:
      return pin_entry::Locked{hasTrustedDevices};
  }
  return pin_entry::Unavailable{PinUnavailableReason::GUARD_MISSING};
}

PinEntryState PinEntryStates::afterReply(const runner::PinAttemptReply& reply, bool hasTrustedDevices,
                                         std::int64_t nowMonotonicMs) {
  return std::visit(
      Overloaded{
          [](const std::shared_ptr<const runner::pin_attempt::Released>&) -> PinEntryState {
            // Only the fact of the release matters here; its contents are not read, so the caller
            // must take them from the reply itself.
            return pin_entry::Recovering{};
          },
          [&](const runner::pin_attempt::Incorrect& incorrect) -> PinEntryState {
            std::optional<std::int64_t> until;
            // The deadline stays empty when there is no wait, since canAttempt accepts an
            // Incorrect state only without one. Setting it to now would block the next attempt
            // until a tick.
            if (incorrect.retryAfterMs >= 1) until = nowMonotonicMs + incorrect.retryAfterMs;
            return pin_entry::Incorrect{incorrect.attemptsRemaining, until};
          },
          [&](const runner::pin_attempt::Wait& wait) -> PinEntryState {
            return pin_entry::Waiting{nowMonotonicMs + wait.retryAfterMs, wait.attemptsRemaining};
          },
          [&](const runner::pin_attempt::Locked&) -> PinEntryState { return pin_entry::Locked{hasTrustedDevices}; },
          [](const runner::pin_attempt::Unavailable&) -> PinEntryState {
            return pin_entry::Unavailable{PinUnavailableReason::GUARD_MISSING};
          },
      },
      reply);
}

PinEntryState PinEntryStates::afterFailure(const std::exception_ptr& failure) {
  // Tested first, so a list conflict anywhere in the chain wins even when an I/O error is there
  // too.
  if (listBlocked(failure)) return pin_entry::Unavailable{PinUnavailableReason::LIST_BLOCKED};
  // The flag does not affect the outcome here: it only chooses between renewing the device and
  // refreshing the account, and neither action is singled out below.
  const PinFailureAction action = PinFailures::action(failure, true);
  if (action == PinFailureAction::REGISTRATION_CHANGED) return pin_entry::Unavailable{PinUnavailableReason::CHANGED};
  bool connection = action == PinFailureAction::UNREACHABLE;
  // The action reflects the outermost exception alone, so an I/O error wrapped inside another type
  // is found only by this walk. It can set the flag but never clear it.
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    try {
      std::rethrow_exception(element);
    } catch (const platform::IoError&) {
      connection = true;
    } catch (...) {
    }
  });
  return pin_entry::Unavailable{connection ? PinUnavailableReason::UNREACHABLE : PinUnavailableReason::FAILED};
}

// Elements are joined with " <- " in the order the chain is walked. Each one is rethrown so that
// its type selects which details are added; other types contribute just their name and message.
std::string PinEntryStates::describe(const std::exception_ptr& failure) {
  std::string text;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    if (!text.empty()) text += " <- ";
    text += platform::shortTypeName(element);
    try {
      std::rethrow_exception(element);
    } catch (const runner::RunnerGuardException& e) {
      text += " " + std::string(boost::describe::enum_to_string(e.error(), "?"));
    } catch (const runner::RunnerClientException& e) {
      if (e.code()) text += " code=" + *e.code();
    } catch (const model::AccountRpcException& e) {
      text += " status=" + std::to_string(e.statusCode());
      if (e.reason()) text += " reason=" + *e.reason();
    } catch (...) {
    }
    if (const std::optional<std::string> message = platform::messageOf(element); message && !message->empty()) {
      // The limit applies to each element's message, so one long message does not crowd out the
      // other elements.
      text += ": " + message->substr(0, 200);
    }
  });
  return text.empty() ? "none" : text;
}

bool PinEntryStates::listBlocked(const std::exception_ptr& failure) {
  bool blocked = false;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    // The callback has no way to end the walk, so later elements are skipped once a match is
    // found.
    if (blocked) return;
    try {
      std::rethrow_exception(element);
    } catch (const ListConflictException&) {
      blocked = true;
    } catch (const RecipientsUnverifiedException&) {
      blocked = true;
    } catch (...) {
    }
  });
  return blocked;
}

// Deadlines are inclusive: Waiting until 5100 becomes Ready at exactly 5100, with the attempt
// count carried over. Other states come back unchanged, so repeated calls do no harm.
std::optional<PinEntryState> PinEntryStates::tick(const std::optional<PinEntryState>& state,
                                                  std::int64_t nowMonotonicMs) {
  if (!state) return std::nullopt;
  if (const auto* waiting = std::get_if<pin_entry::Waiting>(&*state);
      waiting && waiting->untilMonotonicMs <= nowMonotonicMs) {
    return pin_entry::Ready{waiting->attemptsRemaining};
  }
  // An Incorrect state without a deadline is left alone; it already permits an attempt, and
  // turning it into Ready would lose the fact that the last PIN was wrong.
  if (const auto* incorrect = std::get_if<pin_entry::Incorrect>(&*state);
      incorrect && incorrect->untilMonotonicMs && *incorrect->untilMonotonicMs <= nowMonotonicMs) {
    return pin_entry::Ready{incorrect->attemptsRemaining};
  }
  return state;
}

// Pass the state through tick first: Waiting, or Incorrect with a deadline, gives false here even
// when that deadline has passed.
bool PinEntryStates::canAttempt(const std::optional<PinEntryState>& state) {
  if (!state) return false;
  if (std::holds_alternative<pin_entry::Ready>(*state)) return true;
  const auto* incorrect = std::get_if<pin_entry::Incorrect>(&*state);
  return incorrect && !incorrect->untilMonotonicMs;
}

// Unlike from, this ignores the registration: material with neither registration nor family gives
// NO_FAMILY here but NOT_READY there.
std::optional<PinUnavailableReason> PinEntryStates::hostless(const PinRecoveryMaterial& material) {
  if (!material.familyId) return PinUnavailableReason::NO_FAMILY;
  if (!material.runner) return PinUnavailableReason::NO_HOST;
  return std::nullopt;
}

// Narrower than HOSTLESS: NO_FAMILY gives false, as does an absent state.
bool PinEntryStates::startOverLeads(const std::optional<PinEntryState>& entry) {
  if (!entry) return false;
  const auto* unavailable = std::get_if<pin_entry::Unavailable>(&*entry);
  return unavailable && unavailable->reason == PinUnavailableReason::NO_HOST;
}

}  // namespace vorla::family
