// The PIN guard of each account ("/guard", "/recovery") and the invitee's "/join": answered by
// the guard kept with the saved state, or by the reply a test scripted for the path.
#include <sodium.h>

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "testing/runner/runner_core.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;
using Opened = LocalRunner::Core::Opened;

namespace {

constexpr const char* kSealedType = "application/octet-stream";
constexpr std::int32_t kGuardMaxAttempts = 25;
constexpr std::int32_t kGuardFreeAttempts = 5;
// Kept in 64 bits because the delay is shifted by up to 19 places: after the 24th failure it is
// 31'457'280'000 ms, about 364 days.
constexpr std::int64_t kGuardBaseDelayMs = 60'000;

// The code goes into the JSON unescaped, so it must be a plain word without quotes or backslashes.
std::string guardErrorReply(const std::string& code) { return R"({"kind":"error","code":")" + code + R"("})"; }

}  // namespace

// One guard command (under `mutex`); the reply's JSON text. Counting: the first five wrong
// checks cost nothing, then each waits 60 s doubling; the 25th locks the guard.
std::string LocalRunner::Core::guardCommand(const std::string& path, const Opened& opened) {
  const Json& command = opened.command;
  const std::string operation = operationOf(command);
  // Scripted errors come before any reading of the guard, so they use up no PIN attempt. A word
  // with a count of 2 fails the next two commands, after which the guard answers again.
  for (auto& [word, times] : guardErrors) {
    if (times > 0) {
      --times;
      return guardErrorReply(word);
    }
  }
  const auto text = [&](const char* key) -> std::optional<std::string> {
    if (!command.is_object() || !command.contains(key) || !command[key].is_string()) return std::nullopt;
    return command[key].get<std::string>();
  };
  // Yields exactly 32 bytes or nothing: the length is tested first, and a non-hex digit makes
  // fromHex throw. The 32-byte comparisons below rely on this size.
  const auto key32 = [&](const char* key) -> std::optional<Bytes> {
    const auto value = text(key);
    if (!value || value->size() != 64) return std::nullopt;
    try {
      return platform::fromHex(*value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  // Read once, so the wait tested, the wait reported and the wait set in one command all agree.
  const std::int64_t now = nowMs();
  const auto found = guards.find(opened.accountId);
  Guard* guard = found == guards.end() ? nullptr : &found->second;
  const auto remaining = [](const Guard& g) { return kGuardMaxAttempts - g.failures; };
  const auto retryAfter = [&](const Guard& g) { return std::max<std::int64_t>(0, g.waitUntilMs - now); };
  const auto counters = [&](const Guard& g) {
    return R"(,"attempts_remaining":)" + std::to_string(remaining(g)) + R"(,"retry_after_ms":)" +
           std::to_string(retryAfter(g));
  };
  if (path == "/guard" && operation == "pin_install") {
    const auto registrationId = text("registration_id");
    auto check = key32("check");
    auto share = key32("share");
    if (!registrationId || !check || !share) return guardErrorReply("invalid_request");
    std::string result = "installed";
    // Installing the same registration again is accepted only with the same check and share, and
    // it keeps the failure count and any wait. Another registration id replaces the guard and
    // starts from zero failures.
    if (guard != nullptr && guard->registrationId == *registrationId) {
      if (sodium_memcmp(guard->check.data(), check->data(), 32) != 0 ||
          sodium_memcmp(guard->share.data(), share->data(), 32) != 0) {
        return guardErrorReply("pin_commitment_mismatch");
      }
      result = "unchanged";
    } else {
      if (guard != nullptr) result = "replaced";
      guards[opened.accountId] = Guard{*registrationId, std::move(*check), std::move(*share), 0, 0};
    }
    return R"({"kind":"pin_installed","registration_id":")" + *registrationId + R"(","result":")" + result + R"("})";
  }
  if (path == "/guard" && operation == "pin_status") {
    if (guard == nullptr) {
      return R"({"kind":"pin_status","registration_id":null,"state":"missing","attempts_remaining":25,"retry_after_ms":0})";
    }
    // Locked is tested before waiting, since a locked guard may still have a wait running.
    const std::string state = remaining(*guard) == 0 ? "locked" : retryAfter(*guard) > 0 ? "waiting" : "ready";
    return R"({"kind":"pin_status","registration_id":")" + guard->registrationId + R"(","state":")" + state + "\"" +
           counters(*guard) + "}";
  }
  if (path == "/recovery" && (operation == "pin_attempt" || operation == "pin_attempt_status")) {
    const auto registrationId = text("registration_id");
    if (!registrationId) return guardErrorReply("invalid_request");
    // A missing guard passes this test on purpose of order: status then reports "unavailable" and
    // an attempt gets "pin_unavailable".
    if (guard != nullptr && guard->registrationId != *registrationId)
      return guardErrorReply("pin_registration_changed");
    if (operation == "pin_attempt_status") {
      if (guard == nullptr) {
        return R"({"kind":"pin_attempt_status","state":"unavailable","attempts_remaining":0,"retry_after_ms":0})";
      }
      const std::string state = remaining(*guard) == 0 ? "locked" : retryAfter(*guard) > 0 ? "waiting" : "ready";
      return R"({"kind":"pin_attempt_status","state":")" + state + "\"" + counters(*guard) + "}";
    }
    const auto check = key32("check");
    if (!check) return guardErrorReply("invalid_request");
    if (guard == nullptr) return R"({"kind":"pin_unavailable"})";
    // Lock and wait are settled before the check is compared. An attempt made during a wait is
    // therefore neither counted nor released, even with the right check.
    if (remaining(*guard) == 0) return R"({"kind":"pin_locked"})";
    if (retryAfter(*guard) > 0) return R"({"kind":"pin_wait")" + counters(*guard) + "}";
    if (sodium_memcmp(guard->check.data(), check->data(), 32) == 0) {
      // A right check clears the count and the wait, so the next wrong one is again the first.
      guard->failures = 0;
      guard->waitUntilMs = 0;
      return R"({"kind":"pin_released","registration_id":")" + guard->registrationId + R"(","share":")" +
             platform::toHex(guard->share) + R"("})";
    }
    ++guard->failures;
    if (remaining(*guard) == 0) return R"({"kind":"pin_locked"})";
    // Attempt k waits 60 s × 2^(k - 6) from the sixth on.
    const std::int32_t next = guard->failures + 1;
    // Failures one to four give a next attempt of at most 5 and no wait. The fifth gives next 6, a
    // shift of 0 and 60 s; the sixth gives a shift of 1 and 120 s.
    const std::int64_t wait = next <= kGuardFreeAttempts ? 0 : kGuardBaseDelayMs << (next - kGuardFreeAttempts - 1);
    guard->waitUntilMs = now + wait;
    return R"({"kind":"pin_incorrect")" + counters(*guard) + "}";
  }
  return guardErrorReply("invalid_request");
}

// Opens the request, chooses an answer under the mutex, and seals it for that request. A refused
// request gets plain text, as there is no opened request to seal for.
Reply LocalRunner::Core::scripted(const std::string& path, const LoggedRequest& request) {
  RunnerLogEntry entry{path};
  auto opened = open(request.body, false, entry, path == "/recovery");
  if (auto* refusal = std::get_if<Refusal>(&opened)) {
    entry.outcome = std::to_string(refusal->status) + " " + refusal->reason;
    record(entry);
    return Reply{refusal->status, refusal->reason, "text/plain"};
  }
  const Opened& ok = std::get<Opened>(opened);
  entry.operation = operationOf(ok.command);
  Answer answer;
  {
    std::lock_guard lock(mutex);
    auto& queue = answers[path];
    // The guard answers only while nothing is scripted for the path; a queued answer takes its
    // place and leaves the guard untouched. guardCommand runs under this lock because it changes
    // the stored guards.
    if (queue.empty() && (path == "/guard" || path == "/recovery")) {
      const std::string text = guardCommand(path, ok);
      entry.outcome = "200 guard";
      log.push_back(entry);
      const Bytes sealed = seal(ok, 0, ok.requestId, text);
      return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
    }
    if (queue.empty() && path == "/join") {
      // This host completes no invitation itself: the invitee waits for a family device.
      entry.outcome = "200 join waiting";
      log.push_back(entry);
      const Bytes sealed = seal(ok, 0, ok.requestId, R"({"kind":"join_waiting","code":"unavailable"})");
      return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
    }
    if (queue.empty()) {
      entry.outcome = "404 nothing scripted";
      log.push_back(entry);
      return Reply{404, "nothing scripted", "text/plain"};
    }
    answer = queue.front();
    // The last answer stays in the queue and repeats: a script of A then B answers A, B, B and so
    // on.
    if (queue.size() > 1) queue.pop_front();
    entry.outcome = answer.raw ? "200 raw" : "200 scripted";
    log.push_back(entry);
  }
  // A raw answer goes out byte for byte under the sealed content type, which lets a script send a
  // body that seal did not produce.
  if (answer.raw) return Reply{200, answer.text, kSealedType};
  const Bytes sealed = seal(ok, 0, ok.requestId, answer.text);
  return Reply{200, std::string(sealed.begin(), sealed.end()), kSealedType};
}

}  // namespace vorla::localservices
