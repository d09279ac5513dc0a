/*
 * Checks how an incoming link is sorted into a kind and what the coordinator then does with it,
 * depending on the sign-in state. The table tests call classifyDeepLinkUrl directly, with no
 * threads. The fixture tests push links through handleDeepLinkUrl and move a scripted auth state,
 * which begins as initializing. What a link does to the pending event or the parked session is
 * read straight after the call, while reactions to a changed auth state come from a watcher in the
 * scope and need awaitValue. The scope has to be cancelled and joined before the objects the
 * watcher uses go away.
 */
#include "shared/flowcoordinator/coordinator/deep_link_coordinator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/testing/bytes_at_page_end.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/flowcoordinator/tests/root_fakes.hpp"
#include "shared/flowcoordinator/tests/test_support.hpp"
#include "shared/model/web_site.hpp"

namespace vorla::flowcoordinator::deep_link_coordinator_test {
namespace {

using deep_link_event::AuthVerification;
using deep_link_event::EmailChangeVerification;
using testing::awaitValue;
using testing::RecordingConnectorsRepo;
using testing::ScriptedAuthState;

// Folds two outcomes into nullopt: a URL of no known kind and one of a kind other than
// verification. A test that must tell these apart calls classifyDeepLinkUrl itself.
std::optional<DeepLinkEvent> eventOf(const std::string& url) {
  auto kind = classifyDeepLinkUrl(url);
  if (!kind) return std::nullopt;
  const auto* verification = std::get_if<deep_link_url::Verification>(&*kind);
  if (!verification) return std::nullopt;
  return verification->event;
}

// Takes the host from the model, so the web rows follow the constant that names the site.
const std::string WEB_VERIFY = "https://" + std::string(model::WEB_SITE_HOST) + "/auth/verify";

TEST(DeepLinkUrlTest, VerificationLinksAreReadStrictly) {
  struct Case {
    std::string url;
    std::optional<DeepLinkEvent> expected;
  };
  const std::vector<Case> cases = {
      {"vorla://auth/verify?email=%20Ann%40Example.COM%20&code=123456", AuthVerification{"ann@example.com", "123456"}},
      {"vorla://auth/verify?email=ann@example.com&code=123456&type=email", AuthVerification{"ann@example.com", "123456"}},
      {"vorla://auth/verify?email=ann@example.com&code=123456&type=%20EMAIL_CHANGE",
       EmailChangeVerification{"ann@example.com", "123456"}},
      {WEB_VERIFY + "?email=ann@example.com&code=654321", AuthVerification{"ann@example.com", "654321"}},
      // A "+" is kept as it is, not read as a blank.
      {"vorla://auth/verify?email=ann+x@example.com&code=123456", AuthVerification{"ann+x@example.com", "123456"}},
      {"vorla://auth/verify?email=ann@example.com&code=12345", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=1234567", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=%20123456", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=123456%20", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=%D9%A1%D9%A2%D9%A3%D9%A4%D9%A5%D9%A6", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=123456&type=x", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com&code=123456&type=", std::nullopt},
      {"vorla://auth/verify?code=123456", std::nullopt},
      {"vorla://auth/verify?email=not-an-address&code=123456", std::nullopt},
      {"vorla://auth/verify?email=ann@example.com", std::nullopt},
      {"http://" + std::string(model::WEB_SITE_HOST) + "/auth/verify?email=ann@example.com&code=123456", std::nullopt},
      {"https://elsewhere.example/auth/verify?email=ann@example.com&code=123456", std::nullopt},
      {"vorla://auth/other?email=ann@example.com&code=123456", std::nullopt},
      {"not a url at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Prints the URL on a mismatch, since the rows have no names.
    EXPECT_EQ(eventOf(c.url), c.expected) << c.url;
  }
}

// Empty and odd queries, on both forms of the verification link: none is a verification, none
// is read past its end (each lies at the end of a page before an unreadable one), and a fragment
// is never read as the query.
TEST(DeepLinkUrlTest, EmptyAndOddQueriesAreNoVerification) {
  // The tail "?#email=...&code=123456" holds a complete verification behind the "#", so it would
  // pass if the fragment were searched for parameters.
  const std::vector<std::string> tails = {"?#", "?", "#", "?&", "?=", "??#x", "?#email=ann@example.com&code=123456",
                                          "?&#", "?=#", "?email#"};
  for (const std::string& base : {std::string("vorla://auth/verify"), WEB_VERIFY}) {
    for (const std::string& tail : tails) {
      const platform::testing::BytesAtPageEnd url(base + tail);
      // Asks for no kind at all, which is stricter than eventOf returning nullopt: an odd query
      // must not fall through to another kind either.
      EXPECT_EQ(classifyDeepLinkUrl(url.text()), std::nullopt) << base + tail;
    }
    // The counter-check: an empty fragment after a full query does no harm, so the refusals above
    // come from the query and not from the "#".
    EXPECT_EQ(eventOf(base + "?email=ann@example.com&code=123456#"),
              std::optional<DeepLinkEvent>(AuthVerification{"ann@example.com", "123456"}));
  }
}

TEST(DeepLinkUrlTest, KindsAreTestedInOrderAndConnectorSessionsBounded) {
  // Exactly at the limit: 4096 units are accepted, and the row that appends one more "s" makes
  // 4097 and is refused.
  const std::string longest(4096, 's');
  // A four-byte character counts two UTF-16 units.
  const std::string tooLongWide = std::string(4095, 's') + "%F0%9F%98%80";
  struct Case {
    std::string url;
    std::optional<DeepLinkUrl> expected;
  };
  const std::vector<Case> cases = {
      {family::InvitationLinks::WEB_BASE + "/tok?email=ann@example.com", deep_link_url::JoinLink{}},
      {"vorla://join", deep_link_url::JoinLink{}},
      {"vorla://join/abc?x=1#y", deep_link_url::JoinLink{}},
      {"vorla://joined", std::nullopt},
      {"vorla://link/#ABCDEFGH", deep_link_url::AgentLink{}},
      {"vorla://connectors/verify#" + longest, deep_link_url::ConnectorCallback{longest}},
      {"vorla://connectors/verify#a%20b", deep_link_url::ConnectorCallback{"a b"}},
      {"vorla://connectors/verify#" + longest + "s", std::nullopt},
      {"vorla://connectors/verify#" + tooLongWide, std::nullopt},
      {"vorla://connectors/verify#%20%20", std::nullopt},
      {"vorla://connectors/verify#", std::nullopt},
      {"vorla://connectors/verify", std::nullopt},
      {"vorla://connectors/verify?x=1#session", std::nullopt},
  };
  for (const auto& c : cases) {
    // Cuts the printed URL to 60 characters, because some rows carry a session of more than 4000.
    EXPECT_EQ(classifyDeepLinkUrl(c.url), c.expected) << c.url.substr(0, 60);
  }
}

class DeepLinkCoordinatorThreads : public ::testing::Test {
 protected:
  // A destructor body runs before the members are destroyed, so the watcher has ended while the
  // coordinator, the repo and the lists still exist.
  ~DeepLinkCoordinatorThreads() override {
    scope.cancel();
    scope.join();
  }

  std::shared_ptr<ScriptedAuthState> auth = std::make_shared<ScriptedAuthState>();
  std::shared_ptr<RecordingConnectorsRepo> connectors = std::make_shared<RecordingConnectorsRepo>();
  platform::Scope scope = platform::Scope::create();
  // Guards both lists below; the callbacks take it to write, and a test takes it to read.
  std::mutex linksMutex;
  std::vector<std::string> invitations;
  std::vector<std::string> agents;
  // Has to stay below the members it uses: its initializer reads auth, connectors and scope, and
  // the callbacks reach the mutex and the lists through this.
  DeepLinkCoordinator coordinator{auth, connectors, scope,
                                  [this](const std::string& url) {
                                    std::lock_guard lock(linksMutex);
                                    invitations.push_back(url);
                                  },
                                  [this](const std::string& url) {
                                    std::lock_guard lock(linksMutex);
                                    agents.push_back(url);
                                  }};

  static bool isAbsent(const std::optional<DeepLinkEvent>& event) { return !event; }
};

TEST_F(DeepLinkCoordinatorThreads, EventsAreDeliveredHeldOrDroppedBySignInState) {
  const std::string signIn = "vorla://auth/verify?email=ann@example.com&code=123456";
  const std::string signIn2 = "vorla://auth/verify?email=bob@example.com&code=222222";
  const std::string change = "vorla://auth/verify?email=new@example.com&code=333333&type=email_change";

  // Held while initializing: the second replaces the first and is released when signed out.
  coordinator.handleDeepLinkUrl(signIn);
  coordinator.handleDeepLinkUrl(signIn2);
  // A held event is not published, so a screen that observes pendingEvent sees nothing until the
  // auth state settles.
  EXPECT_FALSE(coordinator.pendingEvent().value());
  // The release is the watcher's work on another task, hence the wait instead of a direct read.
  auth->signOut();
  EXPECT_EQ(awaitValue(coordinator.pendingEvent(), [](const auto& e) { return e.has_value(); }),
            DeepLinkEvent(AuthVerification{"bob@example.com", "222222"}));

  // Two links before consumption: only the second is pending; consuming empties.
  coordinator.handleDeepLinkUrl(signIn);
  EXPECT_EQ(coordinator.consumeEvent(), DeepLinkEvent(AuthVerification{"ann@example.com", "123456"}));
  EXPECT_EQ(coordinator.consumeEvent(), std::nullopt);

  // An e-mail change does not suit a signed-out user; a pending sign-in is cleared by signing in.
  coordinator.handleDeepLinkUrl(change);
  // Signed out is a settled state, so the unsuitable link is dropped at once and not kept for a
  // later sign-in.
  EXPECT_FALSE(coordinator.pendingEvent().value());
  coordinator.handleDeepLinkUrl(signIn);
  auth->signIn();
  // The sign-in event was already pending before signIn, so an absent value here can only come
  // from the watcher clearing it.
  awaitValue(coordinator.pendingEvent(), isAbsent);
  coordinator.handleDeepLinkUrl(signIn);
  // With the user signed in the suitability is reversed: the sign-in link is dropped and the
  // e-mail change below is delivered.
  EXPECT_FALSE(coordinator.pendingEvent().value());
  coordinator.handleDeepLinkUrl(change);
  EXPECT_EQ(coordinator.pendingEvent().value(), DeepLinkEvent(EmailChangeVerification{"new@example.com", "333333"}));
}

TEST_F(DeepLinkCoordinatorThreads, HeldSignInLinkIsDroppedWhenTheUserTurnsOutSignedIn) {
  coordinator.handleDeepLinkUrl("vorla://auth/verify?email=ann@example.com&code=123456");
  // Dropping the held link leaves nothing to observe, so the test needs a later event as a marker.
  auth->signIn();
  // A later e-mail change shows the watcher has passed the settled state.
  coordinator.handleDeepLinkUrl("vorla://auth/verify?email=new@example.com&code=333333&type=email_change");
  // The predicate accepts either event; the comparison is what catches a sign-in link released by
  // mistake.
  EXPECT_EQ(awaitValue(coordinator.pendingEvent(), [](const auto& e) { return e.has_value(); }),
            DeepLinkEvent(EmailChangeVerification{"new@example.com", "333333"}));
}

TEST_F(DeepLinkCoordinatorThreads, JoinAndAgentLinksGoToTheirCallbacksOnly) {
  // Carries a valid address and code on purpose: the link must still count as an invitation and
  // leave no pending verification.
  const std::string join = "vorla://join/tok?email=ann@example.com&code=123456";
  coordinator.handleDeepLinkUrl(join);
  coordinator.handleDeepLinkUrl("vorla://link#ABCDEFGH");
  // The auth state is still initializing and nothing is awaited, so both callbacks must have run,
  // unheld, by the time handleDeepLinkUrl returns.
  std::lock_guard lock(linksMutex);
  EXPECT_EQ(invitations, std::vector<std::string>{join});
  EXPECT_EQ(agents, std::vector<std::string>{"vorla://link#ABCDEFGH"});
  EXPECT_FALSE(coordinator.pendingEvent().value());
}

TEST_F(DeepLinkCoordinatorThreads, ConnectorCallbacksCompleteOnlyWhenSignedIn) {
  const std::string session(4096, 'q');
  // Parked while initializing, a second replacing the first; completed once signed in.
  coordinator.handleDeepLinkUrl("vorla://connectors/verify#first");
  coordinator.handleDeepLinkUrl("vorla://connectors/verify#second");
  // Unlike a held sign-in event, a parked session can be observed while it waits.
  EXPECT_EQ(coordinator.parkedConnectorSession().value(), std::optional<std::string>("second"));
  auth->signIn();
  awaitValue(connectors->completed.asStateStream(), [](const auto& all) { return !all.empty(); });
  // Read without a wait, so the slot has to be emptied no later than the completion is recorded.
  // "first" never reaches the repo, as the list compared below shows.
  EXPECT_EQ(coordinator.parkedConnectorSession().value(), std::nullopt);

  coordinator.handleDeepLinkUrl("vorla://connectors/verify#" + session);
  const auto all = awaitValue(connectors->completed.asStateStream(), [](const auto& v) { return v.size() == 2; });
  EXPECT_EQ(all, (std::vector<std::string>{"second", session}));

  // Parking belongs to the initializing state; once the user is known to be signed out, a callback
  // is dropped. No wait follows, so the link must be judged by the new state at once.
  auth->signOut();
  coordinator.handleDeepLinkUrl("vorla://connectors/verify#late");
  EXPECT_EQ(coordinator.parkedConnectorSession().value(), std::nullopt);
}

TEST(DeepLinkCoordinatorFailureThreads, ParkedCompletionFailureIsLoggedAndTheWatcherGoesOn) {
  auto auth = std::make_shared<ScriptedAuthState>();
  auto connectors = std::make_shared<RecordingConnectorsRepo>();
  // The fake still records a call in completed when it fails, which is what the waits below count.
  connectors->failing = true;
  auto scope = platform::Scope::create();
  DeepLinkCoordinator coordinator(auth, connectors, scope);

  ::testing::internal::CaptureStderr();
  coordinator.handleDeepLinkUrl("vorla://connectors/verify#secret-session");
  auth->signIn();
  awaitValue(connectors->completed.asStateStream(), [](const auto& all) { return all.size() == 1; });
  // The watcher is still there: a second parked session after another start-up is completed too.
  auth->current.set(account::auth_state::Initializing{});
  coordinator.handleDeepLinkUrl("vorla://connectors/verify#again");
  auth->signIn("account-2");
  awaitValue(connectors->completed.asStateStream(), [](const auto& all) { return all.size() == 2; });
  // Cancelling and joining before the captured text is fetched ends the watcher's work, so its log
  // output is complete and nothing is written after the capture stops.
  scope.cancel();
  scope.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[DeepLinkCoordinator] Connector authorization callback failed (runtime_error)"),
            std::string::npos)
      << log;
  // The log names the type of the exception but must not contain the session, which acts as a
  // credential in the link.
  EXPECT_EQ(log.find("secret-session"), std::string::npos);
}

}  // namespace
}  // namespace vorla::flowcoordinator::deep_link_coordinator_test
