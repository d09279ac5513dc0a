// Joining a family by invitation over scripted repositories: the landing's announcements, the
// look-up of a received or kept link, the offer, the join with the own family ended first, and
// the wait to be added (the fresh-join window on a virtual clock).
#include <gtest/gtest.h>

#include "platform/async/timer_clock.hpp"
#include "platform/core/values.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/sharedviewmodel/family/join_invitation_shared_view_model.hpp"
#include "shared/sharedviewmodel/tests/family_join_fakes.hpp"

namespace vorla::sharedviewmodel::family_join_test {
namespace {

using family::InvitationFailure;
using family::MemberRemovalRefusal;
using namespace join_state;
using testing_support::becomes;
using testing_support::FakeFamilyRepo;
using testing_support::ScriptedHostRepo;
using testing_support::FakeJoinRepo;
using testing_support::Gate;
using testing_support::MemoryStorage;
using testing_support::RecordingLanding;

// The letter, repeated eight times, forms the first group of the id, and the number fills all 32
// bytes of the secret. linkText('a', 1) carries the id aaaaaaaa-2222-4333-8444-555555555555 and 32
// bytes of value 1. The tests use the letters a to e, so the id stays hexadecimal.
std::string linkText(char id, std::uint8_t secret) {
  const std::string uuid = std::string(8, id) + "-2222-4333-8444-555555555555";
  return family::InvitationLinks::format(family::InvitationLink(uuid, platform::Bytes(32, secret)));
}
// Must build the same id as linkText, because the tests compare it with the invitation id read
// back from the inbox and with the calls the repository recorded.
std::string idOf(char id) { return std::string(8, id) + "-2222-4333-8444-555555555555"; }

TEST(FamilyJoinLanding, AnnouncesOnlyWhileAllowedAndRefreshesTheHostAfterEveryJoin) {
  auto scope = platform::Scope::create();
  auto hosts = std::make_shared<ScriptedHostRepo>();
  auto chat = std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, scope);
  bool announces = false;
  std::vector<std::string> toasts;
  FamilyJoinLanding landing(hosts, chat, [&] { return announces; },
                            [&](const std::string& message) { toasts.push_back(message); });

  // With announcing off, neither call may leave a toast or a new chat, although joined was told to
  // bring the chat. The host refresh is not tied to that switch: joined still asks for it, and
  // accepted does not.
  landing.accepted("Ada");
  landing.joined("Ada", true);
  EXPECT_TRUE(toasts.empty());
  EXPECT_EQ(hosts->calls(), std::vector<std::string>{"refreshInBackground true"});
  EXPECT_EQ(chat->currentState().newChatRevision, 0);

  announces = true;
  // No name and an empty name take different paths: nullopt picks the sentence without a name,
  // while "" counts as a name and is put into the named sentence. The second expected toast pins
  // that down.
  landing.accepted(std::nullopt);
  landing.accepted("");
  landing.joined("Ada", false);
  EXPECT_EQ(chat->currentState().newChatRevision, 0);
  landing.joined(std::nullopt, true);
  EXPECT_EQ(toasts, (std::vector<std::string>{"You’ll be added to the family automatically.",
                                              "You’ll be added to ’s family automatically.", "You joined Ada’s family.",
                                              "You joined the family."}));
  // One refresh for each of the three joined calls: one made while announcing was off, two after
  // it was on.
  EXPECT_EQ(hosts->count("refreshInBackground true"), 3u);
  // Of the three joined calls just the last had both announcing on and the chat asked for, so the
  // revision moves from 0 to 1. The chat is prepared as a shared draft and not brought on screen.
  EXPECT_EQ(chat->currentState().newChatRevision, 1);
  EXPECT_TRUE(chat->currentState().isSharedDraft);
  EXPECT_FALSE(chat->isShown().value());
  // The chat coordinator was given this scope, so its work is ended and awaited before the locals
  // go away.
  scope.job()->cancelAndJoin();
}

TEST(FamilyJoinLanding, TheStatesPrintAsTheScreensLogThem) {
  EXPECT_EQ(platform::toText(JoinUiState{Hidden{}}), "Hidden");
  EXPECT_EQ(platform::toText(JoinUiState{AlreadyMember{}}), "AlreadyMember");
  // The printed form also shows the order of the positional values used throughout these tests:
  // inviter name, joining, error, endsFamily, acknowledged.
  EXPECT_EQ(platform::toText(JoinUiState{Preview{std::nullopt, false, JoinUnavailable::FAMILY_NOT_ENDED, true, false}}),
            "Preview(inviterName=null, joining=false, error=FAMILY_NOT_ENDED, endsFamily=true, acknowledged=false)");
  EXPECT_EQ(platform::toText(JoinUiState{Waiting{"Ada", true, false}}), "Waiting(inviterName=Ada, checking=true, hosted=false)");
  EXPECT_EQ(FamilyNotEndedException().what(), std::string("The family was not ended"));
  struct Case {
    JoinUiState state;
    bool presents;
  };
  // The flow is presented for a look-up, an offer or a refusal. A held link, the wait to be added
  // and the finished join leave the screen alone.
  for (const Case& c : {Case{Hidden{}, false}, Case{Held{}, false}, Case{Checking{}, true}, Case{Preview{}, true},
                        Case{Waiting{}, false}, Case{Joined{}, false}, Case{Unavailable{}, true},
                        Case{AlreadyMember{}, true}}) {
    EXPECT_EQ(presentsFlow(c.state), c.presents) << platform::toText(c.state);
  }
  // An offer that ends the own family needs the acknowledgement first, and a join already running
  // blocks another one even when there is nothing to acknowledge.
  EXPECT_FALSE((Preview{std::nullopt, false, std::nullopt, true, false}).canJoin());
  EXPECT_TRUE((Preview{std::nullopt, false, std::nullopt, true, true}).canJoin());
  EXPECT_FALSE((Preview{std::nullopt, true, std::nullopt, false, false}).canJoin());
}

// Holds one view model over fakes that a test can replace. Waits go through the state stream,
// because look-ups and joins finish later than the call that starts them. A direct state() read
// right after a call therefore checks what that call did at once.
class FamilyJoinThreads : public ::testing::Test {
 protected:
  // The body runs after the member initializers, so this list reaches a view model that already
  // exists.
  FamilyJoinThreads() {
    // Not in a family: a plain offer.
    members->published.set(familyOf({}));
  }
  // The view model goes first, while the fakes, the scope and the counter that its callback
  // reaches through this are still alive.
  ~FamilyJoinThreads() override { vm.reset(); }

  // Static, so that the lambdas in the case tables can call it without capturing anything. The
  // list is half of the set-up: whether the account is in a family comes from repo->family, which
  // tests of an own family set to the same id, "family-own".
  static family::FamilyState familyOf(std::vector<family::FamilyMember> list) {
    family::FamilyState state;
    state.accountId = "me";
    state.members = family::FamilyMembers{"family-own", std::move(list), true, true};
    return state;
  }
  // Takes the fakes as they stand at the call, so a test replaces repo, members or landing first
  // and calls this afterwards. Inbox, consent, storage and clock carry over, which is what lets a
  // second view model play the next launch. In vm = make() the new one is built before the old one
  // is destroyed.
  std::unique_ptr<JoinInvitationSharedViewModel> make() {
    return std::make_unique<JoinInvitationSharedViewModel>(JoinInvitationSharedViewModel::Collaborators{
        .invitations = repo,
        .inbox = inbox,
        .accountReady = ready.asStateStream(),
        .scope = scope,
        .landing = landing,
        .hostConsent = consent,
        .members = members,
        .readAccountAgain = [this] { ++reloads; }});
  }
  JoinUiState state() { return vm->uiState().value(); }
  bool settles(const std::function<bool(const JoinUiState&)>& done) { return becomes<JoinUiState>(vm->uiState(), done); }
  // Compares the whole state, so an offer with another error or flag does not end the wait.
  bool becomesState(const JoinUiState& want) {
    return settles([&](const JoinUiState& s) { return s == want; });
  }
  // Reads the inbox and not the view model, so it tells what a later launch would find.
  std::optional<std::string> kept() {
    auto link = inbox->held();
    return link ? std::optional<std::string>(link->invitationId()) : std::nullopt;
  }
  // An offer of Ada's family on screen.
  void offered(bool endsFamily = false) {
    vm->receive(linkText('a', 1));
    ASSERT_TRUE(becomesState(Preview{"Ada", false, std::nullopt, endsFamily, false}));
  }

  // Declared before the scope, which takes it. Its time moves when a test calls advanceBy, so the
  // two-minute window needs no real waiting.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  std::shared_ptr<FakeJoinRepo> repo = std::make_shared<FakeJoinRepo>();
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  // Inbox and consent share one storage and read a fixed time of 1'000, so advancing the virtual
  // clock does not age what they keep.
  std::shared_ptr<family::InvitationInbox> inbox =
      std::make_shared<family::InvitationInbox>(storage, [] { return std::int64_t{1'000}; });
  std::shared_ptr<family::JoinHostConsent> consent =
      std::make_shared<family::JoinHostConsent>(storage, [] { return std::int64_t{1'000}; });
  std::shared_ptr<FakeFamilyRepo> members = std::make_shared<FakeFamilyRepo>();
  std::shared_ptr<RecordingLanding> landing = std::make_shared<RecordingLanding>();
  platform::MutableStateStream<std::optional<std::string>> ready{std::string("me")};
  std::atomic<int> reloads{0};
  // Has to stay the last member: initializers run in declaration order and make() reads the fields
  // above. Placed higher, it would hand over members not yet constructed.
  std::unique_ptr<JoinInvitationSharedViewModel> vm = make();
};

TEST_F(FamilyJoinThreads, ATextThatIsNoJoinLinkIsRefusedAtOnceAndLeavesARunningLookUpAlone) {
  auto gate = std::make_shared<Gate>();
  // The gate stops the look-up inside the preview call, and awaitWaiter makes sure it has got
  // there before the second text arrives.
  repo->gate("preview", gate);
  vm->receive(linkText('a', 1));
  ASSERT_TRUE(gate->awaitWaiter());
  vm->receive("nonsense");
  // Read without waiting, since the refusal is decided inside receive. The kept link is still the
  // first one, and once the gate opens its offer replaces the refusal.
  EXPECT_EQ(state(), JoinUiState{Unavailable{JoinUnavailable::INVALID_LINK}});
  EXPECT_EQ(kept(), idOf('a'));
  gate->open();
  ASSERT_TRUE(becomesState(Preview{"Ada", false, std::nullopt, false, false}));
}

// A link copied from a mail or a message often brings the line break or spaces around it.
TEST_F(FamilyJoinThreads, ALinkIsReadWithoutTheSpacesAndLineBreaksCopiedAroundIt) {
  // Each row has its own inviter, so the offer left from the row before cannot satisfy the wait.
  struct Row {
    std::string text;
    char id;
    std::string inviter;
  };
  const std::vector<Row> rows{
      {linkText('a', 1) + "\n", 'a', "Ada"},
      {"  " + linkText('b', 2) + "\r\n", 'b', "Bea"},
      {"\t" + linkText('c', 3), 'c', "Cyd"},
      {"\xC2\xA0" + linkText('d', 4) + " ", 'd', "Dee"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    repo->answer.inviterName = row.inviter;
    vm->receive(row.text);
    ASSERT_TRUE(becomesState(Preview{row.inviter, false, std::nullopt, false, false}));
    EXPECT_EQ(kept(), idOf(row.id));
  }
  std::string broken = linkText('e', 5);
  // Puts a space inside the link, ten characters before its end. Trimming works on the ends, so
  // this text stays broken and is refused.
  broken.insert(broken.size() - 10, " ");
  vm->receive(broken);
  EXPECT_EQ(state(), JoinUiState{Unavailable{JoinUnavailable::INVALID_LINK}});
}

TEST_F(FamilyJoinThreads, OfTwoLinksOnlyTheSecondIsKeptAndOffered) {
  auto gate = std::make_shared<Gate>();
  repo->gate("preview", gate);
  vm->receive(linkText('a', 1));
  ASSERT_TRUE(gate->awaitWaiter());
  // Takes the gate away for later calls. The first look-up goes on waiting at the gate object it
  // already reached, so the second one overtakes it.
  repo->gate("preview", nullptr);
  repo->answer.inviterName = "Bea";
  vm->receive(linkText('b', 2));
  ASSERT_TRUE(becomesState(Preview{"Bea", false, std::nullopt, false, false}));
  gate->open();
  // Index 0 is the first preview call. Waiting for its end matters: checked earlier, the state
  // could look right just because the late answer for Ada had not come yet.
  ASSERT_TRUE(repo->ended("preview", 0));
  EXPECT_EQ(state(), (JoinUiState{Preview{"Bea", false, std::nullopt, false, false}}));
  EXPECT_EQ(kept(), idOf('b'));
  vm->join();
  ASSERT_TRUE(repo->ended("accept"));
  // The join works from the offer on screen and does not look the link up a second time. It uses
  // up the kept link and leaves the hosting consent recorded for this account and the joined
  // family.
  EXPECT_EQ(repo->count("preview me " + idOf('b')), 1u);
  EXPECT_EQ(repo->count("accept me family-other"), 1u);
  EXPECT_EQ(kept(), std::nullopt);
  EXPECT_TRUE(consent->covers("me", "family-other"));
}

TEST_F(FamilyJoinThreads, ALinkWaitsForTheAccountAndIsLookedUpAgainAfterARestart) {
  ready.set(std::nullopt);
  vm->receive(linkText('a', 1));
  ASSERT_TRUE(becomesState(Held{}));
  // Without a ready account not even the first question, which family the account is in, is sent.
  EXPECT_EQ(repo->count("memberFamily"), 0u);
  auto gate = std::make_shared<Gate>();
  repo->gate("preview", gate);
  ready.set("me");
  ASSERT_TRUE(becomesState(Checking{}));
  gate->open();
  ASSERT_TRUE(becomesState(Preview{"Ada", false, std::nullopt, false, false}));

  // The next launch finds the link kept and offers it again; notNow lets it go.
  vm = make();
  // A new view model shows nothing by itself; start() is what picks up the link kept in the inbox.
  EXPECT_EQ(state(), JoinUiState{Hidden{}});
  vm->start();
  ASSERT_TRUE(becomesState(Preview{"Ada", false, std::nullopt, false, false}));
  // Counted before notNow, because the state turns Hidden at once while the deletion in storage
  // finishes later. Reading kept() without waiting for the count to grow could come too early.
  const int before = storage->deletions.value();
  vm->notNow();
  EXPECT_EQ(state(), JoinUiState{Hidden{}});
  ASSERT_TRUE(becomes<int>(storage->deletions.asStateStream(), [&](int n) { return n > before; }));
  EXPECT_EQ(kept(), std::nullopt);
}

TEST_F(FamilyJoinThreads, WhatTheLookUpOffers) {
  // memberFamily is the family the repository reports for the account, script changes the fakes
  // further, and keptAfter tells whether the link outlives the look-up. It does for the two
  // offers; the refusals and AlreadyMember let it go.
  struct Case {
    const char* name;
    std::optional<std::string> memberFamily;
    std::function<void(FakeJoinRepo&, FakeFamilyRepo&)> script;
    JoinUiState want;
    bool keptAfter;
  };
  const auto alone = [](FakeJoinRepo&, FakeFamilyRepo& m) { m.published.set(familyOf({{"me", true, false}})); };
  const Case cases[] = {
      {"in no family", std::nullopt, {}, Preview{"Ada", false, std::nullopt, false, false}, true},
      {"alone elsewhere", "family-own", alone, Preview{"Ada", false, std::nullopt, true, false}, true},
      {"others there", "family-own",
       [](FakeJoinRepo&, FakeFamilyRepo& m) { m.published.set(familyOf({{"me", true, false}, {"bea", false, false}})); },
       Unavailable{JoinUnavailable::ALREADY_IN_FAMILY}, false},
      {"members unreadable", "family-own",
       [](FakeJoinRepo&, FakeFamilyRepo& m) { m.fail("members", std::make_exception_ptr(std::runtime_error("x"))); },
       Unavailable{JoinUnavailable::ACCOUNT_UNVERIFIED}, false},
      {"own family", "family-own", [](FakeJoinRepo& r, FakeFamilyRepo&) { r.answer.familyId = "family-own"; },
       AlreadyMember{}, false},
      {"own family, preview refused", "family-own",
       [](FakeJoinRepo& r, FakeFamilyRepo&) {
         // The preview fails here, so the answer cannot name the family. The separate own-family
         // check has to turn the refusal into AlreadyMember.
         r.fail("preview", std::make_exception_ptr(family::InvitationException(InvitationFailure::UNAVAILABLE)));
         r.ownFamilyInvitation = true;
       },
       AlreadyMember{}, false},
      {"preview refused", std::nullopt,
       [](FakeJoinRepo& r, FakeFamilyRepo&) {
         r.fail("preview", std::make_exception_ptr(family::InvitationException(InvitationFailure::INVALID_LINK)));
       },
       Unavailable{JoinUnavailable::INVALID_LINK}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fakes for each case, so no failure or member list leaks into the next one. They must
    // be in place before make() reads them.
    repo = std::make_shared<FakeJoinRepo>();
    members = std::make_shared<FakeFamilyRepo>();
    members->published.set(familyOf({}));
    repo->family = c.memberFamily;
    // The first case has an empty function, and calling that would throw.
    if (c.script) c.script(*repo, *members);
    vm = make();
    vm->receive(linkText('a', 1));
    ASSERT_TRUE(becomesState(c.want)) << platform::toText(state());
    EXPECT_EQ(kept().has_value(), c.keptAfter);
  }
}

TEST_F(FamilyJoinThreads, EndingTheOwnFamilyWaitsForTheAcknowledgement) {
  repo->family = "family-own";
  members->published.set(familyOf({{"me", true, false}}));
  offered(true);
  // Without the acknowledgement join() does nothing: the offer is unchanged right after the call
  // and no accept is sent.
  vm->join();
  EXPECT_EQ(state(), (JoinUiState{Preview{"Ada", false, std::nullopt, true, false}}));
  EXPECT_EQ(repo->count("accept"), 0u);
  vm->setAcknowledged(true);
  // Set before the join, because the first check for the membership follows the acceptance. The
  // true given here comes back as hosted in the state expected below.
  repo->setWait(family::InvitationWait{family::invitation_wait::Waiting{"Ada", true}});
  vm->join();
  ASSERT_TRUE(becomesState(Waiting{"Ada", false, true}));
  ASSERT_TRUE(landing->awaitCalls(1));
  EXPECT_EQ(landing->calls(), std::vector<std::string>{"accepted Ada"});
  EXPECT_EQ(members->count("end me"), 1u);
  EXPECT_EQ(reloads.load(), 1);
}

TEST_F(FamilyJoinThreads, AFailedJoinLeavesTheOfferOrEndsIt) {
  // A null pointer means that the step succeeds. The three cases fail at different points, and the
  // offer left behind tells whether the own family still exists.
  struct Case {
    const char* name;
    std::exception_ptr endFailure;
    std::exception_ptr acceptFailure;
    JoinUiState want;
  };
  const Case cases[] = {
      {"ended, accept failed", nullptr, std::make_exception_ptr(std::runtime_error("offline")),
       Preview{"Ada", false, JoinUnavailable::FAMILY_ENDED_NOT_JOINED, false, false}},
      {"end failed", std::make_exception_ptr(std::runtime_error("offline")), nullptr,
       Preview{"Ada", false, JoinUnavailable::FAMILY_NOT_ENDED, true, true}},
      {"others joined meanwhile",
       std::make_exception_ptr(family::MemberRemovalRefusedException(MemberRemovalRefusal::OTHERS_REMAIN)), nullptr,
       Unavailable{JoinUnavailable::ALREADY_IN_FAMILY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo = std::make_shared<FakeJoinRepo>();
    members = std::make_shared<FakeFamilyRepo>();
    repo->family = "family-own";
    members->published.set(familyOf({{"me", true, false}}));
    members->fail("end", c.endFailure);
    repo->fail("accept", c.acceptFailure);
    vm = make();
    offered(true);
    vm->setAcknowledged(true);
    vm->join();
    ASSERT_TRUE(becomesState(c.want)) << platform::toText(state());
    // The link stays even where the offer ends in ALREADY_IN_FAMILY, unlike the same refusal found
    // by a look-up, which drops it.
    EXPECT_EQ(kept().has_value(), true);
  }
  // After the family was ended, a second tap joins without ending anything.
  repo = std::make_shared<FakeJoinRepo>();
  members = std::make_shared<FakeFamilyRepo>();
  repo->family = "family-own";
  members->published.set(familyOf({{"me", true, false}}));
  repo->fail("accept", std::make_exception_ptr(std::runtime_error("offline")));
  vm = make();
  offered(true);
  vm->setAcknowledged(true);
  vm->join();
  ASSERT_TRUE(becomesState(Preview{"Ada", false, JoinUnavailable::FAMILY_ENDED_NOT_JOINED, false, false}));
  // Nothing is left to end, so the offer can be joined although acknowledged is false.
  EXPECT_TRUE(std::get<Preview>(state()).canJoin());
  repo->fail("accept", nullptr);
  vm->join();
  ASSERT_TRUE(settles([](const JoinUiState& s) { return std::holds_alternative<Waiting>(s); }));
  // The one call comes from the first tap; the second went straight to accept.
  EXPECT_EQ(members->count("end"), 1u);
}

TEST_F(FamilyJoinThreads, TheMemberFoundAddedIsAnnouncedOnceWithTheChatOnlyWithinTwoMinutes) {
  // Added at the first check after the join.
  repo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  offered();
  vm->join();
  ASSERT_TRUE(becomesState(Joined{"Ada"}));
  ASSERT_TRUE(landing->awaitCalls(1));
  vm->onForeground();
  // Index 1 is the second check, the one started by onForeground. It finds the same membership
  // again and must not announce it, so the list keeps its single entry, with no "accepted" before
  // it.
  ASSERT_TRUE(repo->ended("waiting", 1));
  EXPECT_EQ(landing->calls(), std::vector<std::string>{"joined Ada chat"});

  // Added after more than 120 s of waiting.
  repo = std::make_shared<FakeJoinRepo>();
  landing = std::make_shared<RecordingLanding>();
  vm = make();
  repo->setWait(family::InvitationWait{family::invitation_wait::Waiting{std::nullopt, false}});
  offered();
  vm->join();
  ASSERT_TRUE(becomesState(Waiting{std::nullopt, false, false}));
  ASSERT_TRUE(landing->awaitCalls(1));
  // One millisecond short of the 120'000 ms window, so the member found by the next check still
  // gets the chat.
  clock->advanceBy(std::chrono::milliseconds(119'999));
  repo->setWait(family::InvitationWait{family::invitation_wait::Joined{std::nullopt}});
  vm->checkAgain();
  ASSERT_TRUE(becomesState(Joined{std::nullopt}));
  ASSERT_TRUE(landing->awaitCalls(2));
  EXPECT_EQ(landing->calls(), (std::vector<std::string>{"accepted null", "joined null chat"}));

  // Going back to waiting makes a later find a new announcement, but it does not restart the
  // window, which still counts from the join.
  repo->setWait(family::InvitationWait{family::invitation_wait::Waiting{"Ada", true}});
  vm->onForeground();
  ASSERT_TRUE(becomesState(Waiting{"Ada", false, true}));
  // Brings the total to 119'999 + 1 = 120'000 ms. The limit itself is already outside the window,
  // so the third announcement comes without the chat.
  clock->advanceBy(std::chrono::milliseconds(1));
  repo->setWait(family::InvitationWait{family::invitation_wait::Joined{"Ada"}});
  vm->onForeground();
  ASSERT_TRUE(landing->awaitCalls(3));
  EXPECT_EQ(landing->calls().back(), "joined Ada no-chat");
}

}  // namespace
}  // namespace vorla::sharedviewmodel::family_join_test
