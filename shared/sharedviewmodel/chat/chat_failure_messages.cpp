/*
 * Turns a caught failure into the short text shown to the user, or into nothing when no specific
 * text fits. The helpers above the public methods look for a cause in two places: first in what a
 * chat send exception has recorded about itself, then in the runner failures along its chain of
 * nested causes. The public methods test causes in a fixed order and the first match decides, so
 * moving a test changes which text wins when a failure has several causes. Nothing is kept between
 * calls.
 */
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

#include <fmt/format.h>

#include "platform/core/errors.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/pin/pin_entry_states.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/runner/failures.hpp"
#include "shared/services/storage/keyring_failure.hpp"

namespace vorla::sharedviewmodel {
namespace {

using runner::RunnerClientFailure;

// Tests one exception for type E, or a type derived from it, by rethrowing and catching it. Nested
// causes are not looked at; callers that need them go through the chain walk. The result is a
// borrowed pointer into the exception, so it must not be kept beyond the exception_ptr it came
// from.
template <class E>
const E* as(const std::exception_ptr& failure) {
  // Rethrowing an empty exception_ptr is undefined behaviour, so null has to leave before the try.
  if (!failure) return nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const E& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

// The first runner failure in the chain that passes `test`.
template <class Test>
std::optional<RunnerClientFailure> inChain(const std::exception_ptr& failure, Test&& test) {
  std::optional<RunnerClientFailure> found;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    // The walk has no early stop here, so once a match is found the later elements are skipped one
    // by one. This keeps the first match from being overwritten.
    if (found) return;
    if (const auto* runnerFailure = as<runner::RunnerClientException>(element)) {
      if (test(runnerFailure->failure())) found = runnerFailure->failure();
    }
  });
  return found;
}

// A gate recorded on the send exception wins over one in the chain. The chain is searched only
// when the outer exception is no chat send exception or has no release gate recorded.
std::optional<RunnerClientFailure> releaseGate(const std::exception_ptr& e) {
  if (const auto* send = as<chat::ChatSendException>(e); send && send->releaseGate()) return send->releaseGate();
  return inChain(e, [](RunnerClientFailure f) { return runner::isReleaseGate(f); });
}

std::optional<RunnerClientFailure> listGate(const std::exception_ptr& e) {
  if (const auto* send = as<chat::ChatSendException>(e); send && send->listGate()) return send->listGate();
  return inChain(e, [](RunnerClientFailure f) { return runner::isListGate(f); });
}

bool hostBusy(const std::exception_ptr& e) {
  if (const auto* send = as<chat::ChatSendException>(e); send && send->hostBusy()) return true;
  // The search yields the failure itself, but only its presence matters here.
  return inChain(e, [](RunnerClientFailure f) { return f == RunnerClientFailure::HOST_BUSY; }).has_value();
}

std::optional<std::string> releaseGateText(RunnerClientFailure failure) {
  switch (failure) {
    case RunnerClientFailure::LIST_UNAVAILABLE:
      return "Vorla can’t confirm its host right now.";
    case RunnerClientFailure::RELEASE_REVOKED:
      return "This host’s release was withdrawn.";
    case RunnerClientFailure::APP_OUTDATED:
      return "Update Vorla to keep chatting.";
    default:
      // A release gate without words of its own gives no text. userMessage returns that result as
      // it is, so no later cause is tried and userMessageOrDefault falls back to its general
      // sentence.
      return std::nullopt;
  }
}

std::optional<std::string> listGateText(RunnerClientFailure failure) {
  switch (failure) {
    case RunnerClientFailure::UNANCHORED:
      return "Your family host is reconnecting. Try again in a moment.";
    case RunnerClientFailure::NOT_LISTED:
      return "This device isn’t on your account’s verified list. Sign out, then sign in again with your PIN.";
    case RunnerClientFailure::LIST_CONFLICT:
      return "Vorla can’t confirm who can read your personal space. Vorla chat is paused here; your saved "
             "conversations are still on this device.";
    default:
      return std::nullopt;
  }
}

constexpr std::string_view kStillConfirming = ListMessages::STILL_CONFIRMING;

}  // namespace

std::string ChatFailureMessages::attachmentLimitMessage() {
  // The number comes from the runner's own limit constant, so the sentence follows when that limit
  // changes.
  return fmt::format("You can attach up to {} files to one message.", runner::RunnerAttachmentLimits::MAX_ATTACHMENTS);
}

std::string ChatFailureMessages::attachmentMessage(runner::RunnerAttachmentProblem problem) {
  using P = runner::RunnerAttachmentProblem;
  switch (problem) {
    case P::TOO_MANY:
      return attachmentLimitMessage();
    case P::IMAGE_TOO_LARGE:
      return "This image is too large to send. Try a smaller one.";
    case P::IMAGE_UNSUPPORTED:
      return "Vorla can send JPEG and PNG images.";
    case P::DOCUMENT_UNSUPPORTED:
      return "Vorla can’t read this kind of file yet. Try a PDF or a text file.";
    case P::DOCUMENT_UNREADABLE:
      return "Vorla couldn’t find any text in this document.";
    case P::PDF_READER_UNAVAILABLE:
      return "Vorla can’t open PDFs on this computer right now: its PDF reader is missing. Reinstalling Vorla "
             "brings it back.";
    case P::TOO_LARGE:
      return "These attachments are too large for one message. Try fewer or smaller files.";
    case P::REJECTED:
      return "Your family’s host couldn’t accept these attachments.";
    case P::CONVERSATION_FULL:
      return "This chat can’t take more attachments. Start a new chat to send more.";
    case P::HOST_UNSUPPORTED:
      return "Your family’s host can’t receive attachments yet. Send the message without them for now.";
  }
  // Reached only by a value that has no case above, such as an enumerator added later without its
  // text. It then reads as the limit message.
  return attachmentLimitMessage();
}

std::optional<std::string> ChatFailureMessages::userMessage(const std::exception_ptr& e) {
  const auto* send = as<chat::ChatSendException>(e);
  // Attachment problems come first: a send that records one gets its text even if a gate or a busy
  // host is also in the chain.
  if (send && send->attachmentProblem()) return attachmentMessage(*send->attachmentProblem());
  if (auto gate = releaseGate(e)) return releaseGateText(*gate);
  // Tested after the release gate and before the running reply. A failure that carries both a
  // release gate and HOST_BUSY therefore gets the gate's text, not the advice to try again in a
  // moment.
  if (hostBusy(e)) return "Vorla is busy right now. Try again in a moment.";
  if (send && send->replyRunning()) return replyRunning();
  if (auto gate = listGate(e)) return listGateText(*gate);
  if (!e) return std::nullopt;
  // Comes after both gates, so a refusal whose chain also holds a list gate is explained by that
  // gate, for example NOT_LISTED with its advice to sign in again.
  if (inChain(e, [](RunnerClientFailure f) { return f == RunnerClientFailure::AUTHORIZATION; })) {
    return "Your family’s host refused this device for this chat. Open Settings → Vodora & Devozovu → Family host.";
  }
  // Two sources lead to the same text: the flag on a send exception, or the connection exception
  // passed in directly. The changed-host test below works the same way.
  if ((send && send->notConnected()) || as<family::RunnerNotConnectedException>(e)) {
    return "This device isn’t connected to your family’s host yet. Open Settings → Vodora & Devozovu → Family host.";
  }
  if ((send && send->hostChanged()) || as<family::RunnerHostChangedException>(e)) {
    return "Your family’s host changed. Open Settings → Vodora & Devozovu → Family host to reconnect.";
  }
  return std::nullopt;
}

std::string ChatFailureMessages::replyRunning() {
  return "Vorla is answering another message. Send yours when it’s done.";
}

std::string ChatFailureMessages::userMessageOrDefault(const std::exception_ptr& failure) {
  return userMessage(failure).value_or("Message was not sent. Please try again.");
}

std::optional<std::string> ListMessages::forSetup(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  // A keyring failure is reported before any list state, so its text wins even when the chain also
  // holds an unverified list.
  if (auto keyring = services::keyringFailureMessage(failure)) return keyring;
  // A blocked list is tested before an unverified one because the advice is opposite: here trying
  // again won't help, while the text further down asks for another try.
  if (family::PinEntryStates::listBlocked(failure)) {
    return "Vorla couldn’t verify who can read this account, so setup stopped here. Trying again won’t help until "
           "it’s fixed: finish on a device that’s already signed in.";
  }
  bool unverified = false;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    unverified = unverified || as<family::ListUnverifiedException>(element) != nullptr;
  });
  if (unverified) return std::string(kStillConfirming);
  return std::nullopt;
}

std::optional<std::string> ListMessages::forFailure(const std::exception_ptr& failure) {
  if (auto keyring = services::keyringFailureMessage(failure)) return keyring;
  std::optional<std::string> text;
  platform::forEachInChain(failure, [&](const std::exception_ptr& element) {
    // The first element of the chain that has a text decides. With a ListConflictException ahead
    // of a ListUnverifiedException, the conflict text is kept and the later element is ignored.
    if (text) return;
    if (const auto* conflict = as<family::ListConflictException>(element)) {
      // A conflict may name no space. The text then speaks of chats in general, and the space is
      // read only after this test.
      if (!conflict->space()) {
        text = "Vorla can’t confirm who can read your chats. Adding devices, members and hosts is paused.";
      } else if (*conflict->space() == family::ListSpace::PERSONAL) {
        text = "Vorla can’t confirm who can read your personal space. Adding devices, members and hosts is paused.";
      } else {
        text = "Vorla can’t confirm who can read your family space. Adding devices, members and hosts is paused.";
      }
    } else if (as<family::RecipientsUnverifiedException>(element)) {
      text = "Vorla found an entry it can’t verify and is waiting before sharing keys.";
    } else if (as<family::ListUnverifiedException>(element)) {
      text = std::string(kStillConfirming);
    } else if (as<family::RunnerNeedsUpdateException>(element)) {
      text = "Your family host needs an update before it can be connected.";
    }
  });
  return text;
}

}  // namespace vorla::sharedviewmodel
