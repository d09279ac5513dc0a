// The texts of failed chat sends and of failed family-list operations.
#include <gtest/gtest.h>

#include "shared/chat/chat_records.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/runner_connection/runner_adoption.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/runner/failures.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"
#include "shared/sharedviewmodel/chat/chat_failure_messages.hpp"

namespace vorla::sharedviewmodel::chat_failure_messages_test {
namespace {

using chat::ChatSendException;
using runner::RunnerAttachmentProblem;
using runner::RunnerClientException;
using runner::RunnerClientFailure;

// Takes the error by value with its concrete type, so make_exception_ptr stores exactly an E and
// handlers for the derived type still match.
template <class E>
std::exception_ptr failure(E error) {
  return std::make_exception_ptr(std::move(error));
}
std::exception_ptr runnerFailure(RunnerClientFailure f) { return failure(RunnerClientException(f)); }
// `inner` as the cause of an ordinary failure, `levels` deep.
std::exception_ptr wrapped(std::exception_ptr inner, int levels = 1) {
  // Each pass makes the previous pointer the cause of a new IoError: 3 levels give wrapper,
  // wrapper, wrapper, then `inner`. With 0 levels `inner` comes back unchanged.
  for (int i = 0; i < levels; ++i) inner = failure(platform::IoError("wrapper", inner));
  return inner;
}

// `outer` with `inner` as its cause, for failure types that take no cause of their own.
template <class E>
struct Around : E, std::nested_exception {
  // The default constructor of std::nested_exception captures the exception being handled at that
  // moment, so an Around must be built inside a catch block. Built elsewhere it would carry a null
  // cause.
  explicit Around(E outer) : E(std::move(outer)) {}
};
template <class E>
std::exception_ptr around(E outer, std::exception_ptr inner) {
  try {
    // Rethrowing makes `inner` the current exception, which the Around built in the handler then
    // picks up as its cause. `inner` must not be null, since rethrowing a null pointer is
    // undefined.
    std::rethrow_exception(inner);
  } catch (...) {
    return std::make_exception_ptr(Around<E>(std::move(outer)));
  }
}

// Compared character by character, including the typographic apostrophes and arrows. Both the
// exception type and the send's notConnected field must lead to this one text.
constexpr const char* kNotConnected =
    "This device isn’t connected to your family’s host yet. Open Settings → Vodora & Devozovu → Family host.";
// Shared by the replaced and the identity-changed exceptions, which the user is told about in the
// same words.
constexpr const char* kHostChanged =
    "Your family’s host changed. Open Settings → Vodora & Devozovu → Family host to reconnect.";
constexpr const char* kBusy = "Vorla is busy right now. Try again in a moment.";
constexpr const char* kOutdated = "Update Vorla to keep chatting.";

// Several cases match two rules at once and so pin which one wins: an attachment problem over a
// busy host, a release gate over busy whichever of the two is the cause, notConnected over
// hostChanged. Moving a rule in userMessage breaks one of these rows.
TEST(ChatFailureMessagesTest, RulesApplyInOrder) {
  // A nullopt text means userMessage has no special wording for the failure. That holds for a null
  // pointer, for BUSY as opposed to HOST_BUSY, and for a replaced host found only as a cause: that
  // rule looks at the outermost exception, while busy and release gates are found through the
  // causes.
  const struct {
    const char* name;
    std::exception_ptr failure;
    std::optional<std::string> text;
  } cases[] = {
      {"no failure", nullptr, std::nullopt},
      {"attachment beats busy",
       failure(ChatSendException(false, {.hostBusy = true, .attachmentProblem = RunnerAttachmentProblem::TOO_MANY})),
       "You can attach up to 4 files to one message."},
      {"release gate from the cause", failure(ChatSendException(true, {}, runnerFailure(RunnerClientFailure::APP_OUTDATED))),
       kOutdated},
      {"a set release gate wins over the causes",
       failure(ChatSendException(true, {.releaseGate = RunnerClientFailure::RELEASE_REVOKED},
                                 runnerFailure(RunnerClientFailure::APP_OUTDATED))),
       "This host’s release was withdrawn."},
      {"busy host deep inside", wrapped(runnerFailure(RunnerClientFailure::HOST_BUSY), 3), kBusy},
      {"BUSY is not a busy host", wrapped(runnerFailure(RunnerClientFailure::BUSY), 2), std::nullopt},
      {"release gate inside busy",
       around(RunnerClientException(RunnerClientFailure::HOST_BUSY), wrapped(runnerFailure(RunnerClientFailure::LIST_UNAVAILABLE))),
       "Vorla can’t confirm its host right now."},
      {"busy inside release gate",
       around(RunnerClientException(RunnerClientFailure::APP_OUTDATED), runnerFailure(RunnerClientFailure::HOST_BUSY)),
       kOutdated},
      {"reply running", failure(ChatSendException(true, {.replyRunning = true})),
       "Vorla is answering another message. Send yours when it’s done."},
      {"list gate", runnerFailure(RunnerClientFailure::UNANCHORED),
       "Your family host is reconnecting. Try again in a moment."},
      {"not connected", failure(family::RunnerNotConnectedException()), kNotConnected},
      {"not connected by the send's field", failure(ChatSendException(true, {.hostChanged = true, .notConnected = true})),
       kNotConnected},
      {"replaced", failure(family::RunnerReplacedException()), kHostChanged},
      {"identity changed", failure(family::RunnerIdentityChangedException()), kHostChanged},
      {"a host change only as a cause", wrapped(failure(family::RunnerReplacedException())), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatFailureMessages::userMessage(c.failure), c.text) << c.name;

  // The variant with a default turns both kinds of nullopt, no failure at all and a failure
  // without its own text, into the same general sentence.
  EXPECT_EQ(ChatFailureMessages::userMessageOrDefault(nullptr), "Message was not sent. Please try again.");
  EXPECT_EQ(ChatFailureMessages::userMessageOrDefault(runnerFailure(RunnerClientFailure::BUSY)),
            "Message was not sent. Please try again.");
  // Here the send exception is built with true as its first argument and no other field set, so
  // the text comes from the attachment problem alone.
  EXPECT_EQ(ChatFailureMessages::userMessage(failure(ChatSendException(true, {.attachmentProblem = RunnerAttachmentProblem::HOST_UNSUPPORTED}))),
            "Your family’s host can’t receive attachments yet. Send the message without them for now.");
  // A missing PDF reader is said as such, never as a document without text.
  EXPECT_EQ(ChatFailureMessages::userMessage(failure(ChatSendException(true, {.attachmentProblem = RunnerAttachmentProblem::PDF_READER_UNAVAILABLE}))),
            "Vorla can’t open PDFs on this computer right now: its PDF reader is missing. Reinstalling Vorla brings "
            "it back.");
}

// The same exception can read differently in the two functions: forSetup speaks to someone signing
// in on a new device, forFailure to someone already using the app.
TEST(ListMessagesTest, SetupAndFailureTexts) {
  EXPECT_EQ(ListMessages::forSetup(nullptr), std::nullopt);
  EXPECT_EQ(ListMessages::forFailure(nullptr), std::nullopt);
  // Two list failures in one chain, unverified outside and conflict inside. Both functions answer
  // for the outer one, so among list failures the outermost match decides.
  const auto unverifiedOutsideConflict =
      around(family::ListUnverifiedException(), failure(family::ListConflictException(family::ListSpace::PERSONAL)));
  EXPECT_EQ(ListMessages::forSetup(unverifiedOutsideConflict),
            "Vorla couldn’t verify who can read this account, so setup stopped here. Trying again won’t help until "
            "it’s fixed: finish on a device that’s already signed in.");
  EXPECT_EQ(ListMessages::forFailure(unverifiedOutsideConflict),
            "Vorla is still confirming who can read your chats. Try again in a moment.");
  // The conflict is found beneath four wrappers, and the space it carries picks the wording:
  // FAMILY gives "your family space".
  EXPECT_EQ(ListMessages::forFailure(wrapped(failure(family::ListConflictException(family::ListSpace::FAMILY)), 4)),
            "Vorla can’t confirm who can read your family space. Adding devices, members and hosts is paused.");
  // A conflict built without a space falls back to the general "your chats".
  EXPECT_EQ(ListMessages::forFailure(failure(family::ListConflictException())),
            "Vorla can’t confirm who can read your chats. Adding devices, members and hosts is paused.");
  EXPECT_EQ(ListMessages::forFailure(wrapped(failure(family::RunnerNeedsUpdateException()))),
            "Your family host needs an update before it can be connected.");
  // An ordinary I/O failure is not a list failure, so the caller gets nullopt and has to supply
  // its own words.
  EXPECT_EQ(ListMessages::forFailure(failure(platform::IoError("offline"))), std::nullopt);
}

// The keyring locked or refusing, however it arrives, reads the same on the setup's error page,
// the PIN setup and the family screens (which read forFailure), ahead of every list text.
TEST(ListMessagesTest, AKeyringFailureNamesTheKeyringAndTheWayOut) {
  // This text has a plain apostrophe in "can't", unlike the list texts above. The comparison is
  // exact, so the two styles are not interchangeable.
  const std::string words = "Vorla can't use your keyring: it is locked or refused access. Unlock it and try again.";
  // A lambda rather than one shared pointer, so each row below builds its chain around an
  // exception of its own.
  const auto refused = [] { return failure(lumar::SecureStorageException("Keychain operation failed.", -36)); };
  // The last row puts a list conflict outside the keyring failure. If the outermost match decided
  // here, as it does among list failures, the conflict text would win; the keyring has to be
  // looked for through the whole chain first.
  const std::vector<std::pair<const char*, std::exception_ptr>> failures = {
      {"a failed keychain call", refused()},
      {"a storage that could not be prepared", failure(services::PlatformStorageUnavailableException(refused()))},
      {"deep beneath others", wrapped(refused(), 5)},
      {"beneath a list conflict", around(family::ListConflictException(), refused())},
  };
  // Every chain goes through both functions, because the wording must not depend on which screen
  // asks.
  for (const auto& [name, keyring] : failures) {
    EXPECT_EQ(ListMessages::forSetup(keyring), words) << name;
    EXPECT_EQ(ListMessages::forFailure(keyring), words) << name;
  }
}

}  // namespace
}  // namespace vorla::sharedviewmodel::chat_failure_messages_test
