// The invitations of the family screens over a scripted repository, the host check's time limit
// on a virtual clock.
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/storage/platform_storage_preparation.hpp"
#include "shared/sharedviewmodel/family/family_invitations_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::sharedviewmodel::family_invitations_test {
namespace {

using family::InvitationFailure;
using family::InviteEmailResult;
using invite_flow::EnterEmail;
using invite_flow::Share;
using testing_support::becomes;
using testing_support::FakeInvitationsRepo;
using testing_support::Gate;
using State = InvitationsUiState;

// Rows differ in id, address and whether they may be shared again; the rest is fixed, since no
// test here depends on it.
family::InvitationRow row(std::string id, std::string email, bool canShareAgain = true) {
  return family::InvitationRow{std::move(id), std::move(email), family::InvitationRowState::INVITED,
                               "2027-01-01T00:00:00Z", canShareAgain, false};
}

// The state of a family that may invite and is not paused, which is what shown() waits to see in
// the view model.
family::InvitationsState published(const std::string& accountId, std::vector<family::InvitationRow> rows = {}) {
  return family::InvitationsState{accountId, "family-1", true, true, false, std::move(rows)};
}

// The pointer reaches into the state passed in. With entry(state()) that state is a temporary, so
// the pointer holds only to the end of the full expression; call the helper again rather than
// keeping its result. It is null without a flow or in another step.
const EnterEmail* entry(const State& s) { return s.flow ? std::get_if<EnterEmail>(&*s.flow) : nullptr; }
const Share* share(const State& s) { return s.flow ? std::get_if<Share>(&*s.flow) : nullptr; }

// The view model asks for the signed-in account through signedIn(), so signIn() changes the
// account under a living view model. What that changes on screen appears with the next refresh().
class FamilyInvitationsThreads : public ::testing::Test {
 protected:
  FamilyInvitationsThreads() { account = "ada"; }
  ~FamilyInvitationsThreads() override { vm.reset(); }

  State state() { return vm->uiState().value(); }
  bool settles(const std::function<bool(const State&)>& done) { return becomes<State>(vm->uiState(), done); }
  // Locked because the view model may ask from a task on another thread while the test calls
  // signIn().
  std::optional<std::string> signedIn() {
    std::lock_guard lock(mutex);
    return account;
  }
  void signIn(std::optional<std::string> id) {
    std::lock_guard lock(mutex);
    account = std::move(id);
  }
  // Shown, with the rows the repository has, and able to invite.
  void shown(std::vector<family::InvitationRow> rows = {}) {
    // An account has to be signed in here, as the optional is dereferenced. The rows are published
    // before refresh(), so the first state shown already has them.
    repo->published.set(published(*signedIn(), std::move(rows)));
    vm->refresh();
    ASSERT_TRUE(settles([](const State& s) { return s.visible && s.canInvite; }));
    // Waiting for the refresh task as well keeps its calls from mixing with those the test makes
    // next.
    ASSERT_TRUE(repo->ended("refresh"));
  }
  // An idle entry step whose host check found `emails`.
  void entryStep(bool emails) {
    // Set before startInvite(), because the host check reads the answer when it runs.
    repo->canEmailAnswer = emails;
    vm->startInvite();
    ASSERT_TRUE(settles([](const State& s) { return entry(s) && !entry(s)->checkingHost; }));
    ASSERT_EQ(entry(state())->emails, emails);
  }

  std::mutex mutex;
  std::optional<std::string> account;
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The scope carries the virtual clock, so time limits inside it move only when a test advances
  // the clock.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakeInvitationsRepo> repo = std::make_shared<FakeInvitationsRepo>();
  // Declared last, since it takes the repository and the scope, and its callback reads the account
  // and the mutex above.
  std::unique_ptr<FamilyInvitationsSharedViewModel> vm =
      std::make_unique<FamilyInvitationsSharedViewModel>(repo, [this] { return signedIn(); }, scope);
};

TEST_F(FamilyInvitationsThreads, NothingShowsBeforeTheFirstRefreshAndOnlyTheShownAccountsRowsAfterIt) {
  // Two states are published before any refresh(), and neither reaches the screen nor makes the
  // view model call the repository.
  repo->published.set(published("ada", {row("inv-1", "bea@example.test")}));
  repo->published.set(published("ada", {row("inv-1", "bea@example.test"), row("inv-2", "cai@example.test")}));
  EXPECT_EQ(repo->count("refresh"), 0u);
  EXPECT_EQ(state(), State{});

  vm->refresh();
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 2 && s.visible && s.canInvite; }));
  ASSERT_TRUE(repo->ended("refresh"));
  // The whole list is compared, so this also rules out a second refresh or a call of another kind.
  EXPECT_EQ(repo->calls(), std::vector<std::string>{"refresh ada"});
  vm->requestCancel("inv-2");
  // Another account's state shows nothing, and leaves the confirmation alone.
  repo->published.set(published("bea", {row("inv-9", "x@example.test")}));
  ASSERT_TRUE(settles([](const State& s) { return !s.visible && s.rows.empty(); }));
  // The confirmation stays because the account was not changed by a refresh(); only the published
  // state belongs to someone else.
  EXPECT_EQ(state().confirmingCancel, "inv-2");
  EXPECT_FALSE(state().canInvite);
}

TEST_F(FamilyInvitationsThreads, ARefreshForAnotherAccountClearsTheFlowAndTheConfirmation) {
  shown({row("inv-1", "bea@example.test")});
  entryStep(false);
  vm->requestCancel("inv-1");
  // Changing the account alone does nothing. The refresh() below is what notices that the shown
  // account is another one and drops what was open for the first.
  signIn("cai");
  repo->published.set(published("cai", {row("inv-7", "dan@example.test")}));
  vm->refresh();
  ASSERT_TRUE(settles([](const State& s) { return s.rows.size() == 1 && s.rows[0].invitationId == "inv-7"; }));
  EXPECT_EQ(state().flow, std::nullopt);
  EXPECT_EQ(state().confirmingCancel, std::nullopt);
  // Index 1 is the second refresh; index 0 was made by shown().
  ASSERT_TRUE(repo->ended("refresh", 1));
  EXPECT_EQ(repo->count("refresh cai"), 1u);
}

TEST_F(FamilyInvitationsThreads, AHostCheckThatNeverAnswersEndsWithoutEmailsAtTenSeconds) {
  shown();
  // Without an answer the fake waits for good, though cancellably, so only the time limit can end
  // the check.
  repo->canEmailAnswer.reset();
  vm->startInvite();
  // Read without waiting: startInvite() opens the entry step before the host check has answered.
  ASSERT_TRUE(entry(state()) && entry(state())->checkingHost);
  // The limit's timer must be pending before the clock moves. Advanced earlier, the clock would
  // start the limit at a later time, and the steps below would not add up to its end.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  // 9,999 ms leave the check running, and one more makes 10,000 ms, the limit itself.
  clock->advanceBy(std::chrono::milliseconds(9'999));
  ASSERT_TRUE(entry(state())->checkingHost);
  clock->advanceBy(std::chrono::milliseconds(1));
  ASSERT_TRUE(settles([](const State& s) { return entry(s) && !entry(s)->checkingHost; }));
  EXPECT_FALSE(entry(state())->emails);
  // Typing was accepted meanwhile, and now the address can be sent.
  vm->setEmail("bea@example.test");
  vm->createInvite();
  ASSERT_TRUE(settles([](const State& s) { return share(s) != nullptr; }));
  // A check that ran out counts as a host that cannot send emails, so the invitation is created
  // but sendEmail is not called.
  EXPECT_EQ(share(state())->emailStatus, InviteEmailStatus::LINK_ONLY);
  EXPECT_EQ(repo->count("sendEmail"), 0u);
}

TEST_F(FamilyInvitationsThreads, ACheckOrACreationEndingAfterTheFlowClosedChangesNothing) {
  shown();
  auto checkGate = std::make_shared<Gate>();
  repo->gate("canEmail", checkGate);
  vm->startInvite();
  ASSERT_TRUE(checkGate->awaitWaiter());
  vm->closeInvite();
  checkGate->open();
  // The task has to end before the state is read, otherwise the check would pass merely because
  // the late answer had not come yet.
  ASSERT_TRUE(repo->ended("canEmail"));
  EXPECT_EQ(state().flow, std::nullopt);

  // Removes the gate for later checks, so entryStep() can go through.
  repo->gate("canEmail", nullptr);
  entryStep(true);
  vm->setEmail("bea@example.test");
  auto createGate = std::make_shared<Gate>();
  repo->gate("create", createGate);
  vm->createInvite();
  ASSERT_TRUE(createGate->awaitWaiter());
  vm->closeInvite();
  // A new entry with the same address, being created too: equal to the first, yet another one.
  auto secondGate = std::make_shared<Gate>();
  // A call takes its gate when it is made, so the first creation stays at createGate and only the
  // next one stops at secondGate.
  repo->gate("create", secondGate);
  entryStep(true);
  vm->setEmail("bea@example.test");
  vm->createInvite();
  ASSERT_TRUE(secondGate->awaitWaiter());
  // Both flows hold the same address and are creating, so comparing values could not tell them
  // apart. If the first creation's result were applied to the second flow, the state would differ
  // from this copy.
  const State pending = state();
  createGate->open();
  // Index 0 is the creation of the closed flow, now finished while the second is still held.
  ASSERT_TRUE(repo->ended("create", 0));
  EXPECT_EQ(state(), pending);
  EXPECT_TRUE(entry(state()) && entry(state())->creating);
  secondGate->open();
  ASSERT_TRUE(settles([](const State& s) { return share(s) != nullptr; }));
  EXPECT_EQ(share(state())->emailStatus, InviteEmailStatus::SENT);
  // Two emails for two creations: closing the flow takes the first result off the screen but does
  // not stop its email.
  EXPECT_EQ(repo->count("sendEmail"), 2u);
}

TEST_F(FamilyInvitationsThreads, TheOutcomesOfACreation) {
  struct Case {
    const char* name;
    bool emails;
    // Matters only when the host can send emails and the creation succeeds; the other rows fill it
    // with SENT.
    InviteEmailResult send;
    std::exception_ptr failure;
    std::optional<InviteEmailStatus> status;  // a result step with this status
    std::optional<InviteError> error;         // else the entry with this error
  };
  // An invitation failure keeps its own error, except UNAVAILABLE, which ends as FAILED like an
  // unknown exception. The secure storage failures here that carry a code give KEYRING, even as
  // the cause of another error, and the one without a code gives FAILED.
  const Case cases[] = {
      {"link only", false, InviteEmailResult::SENT, nullptr, InviteEmailStatus::LINK_ONLY, std::nullopt},
      {"sent", true, InviteEmailResult::SENT, nullptr, InviteEmailStatus::SENT, std::nullopt},
      {"already sent", true, InviteEmailResult::ALREADY_SENT, nullptr, InviteEmailStatus::SENT, std::nullopt},
      {"rate limited", true, InviteEmailResult::RATE_LIMITED, nullptr, InviteEmailStatus::NOT_SENT, std::nullopt},
      {"closed", true, InviteEmailResult::CLOSED, nullptr, InviteEmailStatus::NOT_SENT, std::nullopt},
      {"invalid", false, InviteEmailResult::SENT,
       std::make_exception_ptr(family::InvitationException(InvitationFailure::INVALID_EMAIL)), std::nullopt,
       InviteError::INVALID_EMAIL},
      {"paused", false, InviteEmailResult::SENT,
       std::make_exception_ptr(family::InvitationException(InvitationFailure::PAUSED)), std::nullopt,
       InviteError::PAUSED},
      {"busy", false, InviteEmailResult::SENT,
       std::make_exception_ptr(family::InvitationException(InvitationFailure::PERSONAL_SPACE_BUSY)), std::nullopt,
       InviteError::PERSONAL_SPACE_BUSY},
      {"full", true, InviteEmailResult::SENT,
       std::make_exception_ptr(family::InvitationException(InvitationFailure::FAMILY_FULL)), std::nullopt,
       InviteError::FAMILY_FULL},
      {"unavailable", false, InviteEmailResult::SENT,
       std::make_exception_ptr(family::InvitationException(InvitationFailure::UNAVAILABLE)), std::nullopt,
       InviteError::FAILED},
      {"other failure", false, InviteEmailResult::SENT, std::make_exception_ptr(std::runtime_error("boom")),
       std::nullopt, InviteError::FAILED},
      // The keyring locked or refusing, beneath the repository's own failure or not.
      {"keyring", false, InviteEmailResult::SENT,
       std::make_exception_ptr(services::PlatformStorageUnavailableException(
           std::make_exception_ptr(lumar::SecureStorageException("Keychain operation failed.", -36)))),
       std::nullopt, InviteError::KEYRING},
      {"keyring beneath", true, InviteEmailResult::SENT,
       std::make_exception_ptr(platform::Error(std::string("create failed"),
                                               std::make_exception_ptr(lumar::SecureStorageException("failed", -25291)))),
       std::nullopt, InviteError::KEYRING},
      // A keychain failure that is no lock: the invite failed, and may be tried again.
      {"keychain writes that did not settle", false, InviteEmailResult::SENT,
       std::make_exception_ptr(lumar::SecureStorageException("Keychain store could not settle after concurrent writes")),
       std::nullopt, InviteError::FAILED},
  };
  shown();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo->sendResult = c.send;
    // A null failure clears the one the previous case left behind.
    repo->fail("create", c.failure);
    // Starts a new entry step over the result or the error of the previous case, so the cases
    // share one view model.
    entryStep(c.emails);
    vm->setEmail("");
    vm->createInvite();
    // Waits for either outcome, so a wrong one fails in the checks below instead of running into
    // the time limit.
    ASSERT_TRUE(settles([](const State& s) { return share(s) || (entry(s) && !entry(s)->creating); }));
    // rfind with position 0 tests the beginning of the last call. An email is the last call only
    // if the host can send and the creation succeeded; otherwise the creation is, so a failed one
    // sends nothing.
    EXPECT_EQ(repo->calls().back().rfind(c.emails && !c.failure ? "sendEmail" : "create ada", 0), 0u);
    if (c.status) {
      ASSERT_NE(share(state()), nullptr);
      // The address comes from the created invitation, which the fake marks with ".recorded", and
      // not from the typed text.
      EXPECT_EQ(*share(state()), (Share{".recorded", "https://vorla.example/join#v1.created", *c.status}));
    } else {
      ASSERT_NE(entry(state()), nullptr);
      EXPECT_EQ(entry(state())->error, c.error);
      EXPECT_EQ(entry(state())->emails, c.emails);
      // Typing clears the error without leaving the entry step.
      vm->setEmail("b");
      EXPECT_EQ(entry(state())->error, std::nullopt);
    }
  }
}

TEST_F(FamilyInvitationsThreads, CancellingAfterTheConfirmation) {
  shown({row("inv-1", "bea@example.test")});
  // The id is not checked against the rows, so even an unknown one is asked about.
  vm->requestCancel("inv-unknown");
  signIn(std::nullopt);
  // With nobody signed in, confirming does nothing and the question stays open.
  vm->confirmCancel();
  EXPECT_EQ(state().confirmingCancel, "inv-unknown");

  signIn("ada");
  vm->confirmCancel();
  // The question closes at once, before the repository's cancel has ended.
  EXPECT_EQ(state().confirmingCancel, std::nullopt);
  ASSERT_TRUE(repo->ended("cancel"));
  EXPECT_EQ(repo->count("cancel ada inv-unknown"), 1u);
  // Still only the refresh from shown(): a cancellation that succeeds does not read the rows again
  // itself.
  EXPECT_EQ(repo->count("refresh"), 1u);

  // A failed cancellation reads the rows again.
  repo->fail("cancel", std::make_exception_ptr(std::runtime_error("offline")));
  vm->requestCancel("inv-1");
  vm->keepInvite();
  EXPECT_EQ(state().confirmingCancel, std::nullopt);
  vm->requestCancel("inv-1");
  vm->confirmCancel();
  // Index 1 is the refresh made after the failed cancellation, as index 0 came from shown().
  ASSERT_TRUE(repo->ended("refresh", 1));
  EXPECT_EQ(repo->count("refresh ada"), 2u);
}

// The account removed from its family (or leaving it, or its family ended) while an invite is
// open: the repository publishes the account's state cleared, as it does once the family repository
// no longer names a family, and the open invite and confirmation end with it; a creation still
// running brings no result step back. A family whose inviting is only paused keeps them.
TEST_F(FamilyInvitationsThreads, AFamilyGoneEndsTheOpenInviteWhateverItsStep) {
  struct Case {
    const char* name;
    // The name is used both to set the gate and to find the held call later, so it has to match
    // the name the fake records.
    const char* gated;  // an operation held open across the family's going, or none
    std::function<void()> open;
  };
  const Case cases[] = {
      {"the address typed", nullptr,
       [this] {
         entryStep(true);
         vm->setEmail("cai@example.test");
       }},
      {"the host check running", "canEmail", [this] { vm->startInvite(); }},
      {"a creation running", "create",
       [this] {
         entryStep(false);
         vm->setEmail("cai@example.test");
         vm->createInvite();
       }},
      {"the link shown", nullptr,
       [this] {
         entryStep(false);
         vm->setEmail("cai@example.test");
         vm->createInvite();
         ASSERT_TRUE(settles([](const State& s) { return share(s) != nullptr; }));
       }},
      {"a cancel asked about", nullptr, [this] { vm->requestCancel("inv-1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Publishes a family again, since the previous round ended with none and inviting would not be
    // possible.
    shown({row("inv-1", "bea@example.test")});
    auto gate = std::make_shared<Gate>();
    if (c.gated) repo->gate(c.gated, gate);
    c.open();
    if (c.gated) ASSERT_TRUE(gate->awaitWaiter());
    // Makes sure that something is open, as the checks for an empty flow would otherwise hold
    // without proving anything.
    ASSERT_TRUE(state().flow || state().confirmingCancel);

    // Paused: still this family's invite.
    repo->published.set(family::InvitationsState{"ada", "family-1", true, false, true, {}});
    ASSERT_TRUE(settles([](const State& s) { return s.paused; }));
    EXPECT_TRUE(state().flow || state().confirmingCancel);

    repo->published.set(family::InvitationsState{"ada", std::nullopt, false, false, false, {}});
    // Paused was true in the state before, so its absence shows that the state without a family
    // has arrived.
    ASSERT_TRUE(settles([](const State& s) { return !s.visible && !s.paused; }));
    EXPECT_EQ(state().flow, std::nullopt);
    EXPECT_EQ(state().confirmingCancel, std::nullopt);
    if (c.gated) {
      // The held call is the latest of its name, so its index is the count less one. In the second
      // case canEmail has run twice, once in the first case and once here, which makes index 1.
      const std::size_t calls = repo->count(c.gated);
      // Frees the later rounds from the gate. The call already waiting keeps it and goes on only
      // with gate->open().
      repo->gate(c.gated, nullptr);
      gate->open();
      ASSERT_TRUE(repo->ended(c.gated, calls - 1));
      EXPECT_EQ(state().flow, std::nullopt) << "what it found comes to no flow";
    }
  }
}

TEST_F(FamilyInvitationsThreads, SharingAgainOpensTheResultStepWithTheLinkOnly) {
  shown({row("inv-1", "bea@example.test", false), row("inv-2", "cai@example.test")});
  // A row that may not be shared again and an id without a row are both ignored, so only inv-2
  // asks for a link, as the count of 1 below shows.
  vm->shareAgain("inv-1");
  vm->shareAgain("inv-none");
  vm->shareAgain("inv-2");
  ASSERT_TRUE(settles([](const State& s) { return share(s) != nullptr; }));
  // The address is taken from the row, and the status is LINK_ONLY because sharing again sends no
  // email.
  EXPECT_EQ(*share(state()), (Share{"cai@example.test", "https://vorla.example/join#v1.secret", InviteEmailStatus::LINK_ONLY}));
  EXPECT_EQ(repo->count("shareLink"), 1u);
  // The link is the secret: no text form shows it.
  EXPECT_EQ(platform::toText(*share(state())), "Share(REDACTED)");
  const std::string text = platform::toText(state());
  EXPECT_NE(text.find("flow=Share(REDACTED)"), std::string::npos) << text;
  // The scripted link ends in this word, so finding it anywhere in the text would mean that some
  // field had printed the link.
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_invitations_test
