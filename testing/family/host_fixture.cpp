#include "testing/family/host_fixture.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#include "platform/async/timer_clock.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/http/http_client.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "platform/time/clock.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/lists/recipient_clearing.hpp"
#include "shared/family/lists/recipient_list_backend.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/family/procedures/family_setup_backend.hpp"
#include "shared/family/runner/family_runner_session_source.hpp"
#include "shared/family/runner/runner_status_cache.hpp"
#include "shared/family/runner_connection/runner_backend.hpp"
#include "shared/family/runner_connection/verified_runner_connection.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/family/host_client.hpp"
#include "testing/family_setup/family_members_stand_in.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/list_checks.hpp"
#include "testing/runner/publisher.hpp"
#include "testing/runner/runner_test_host.hpp"

namespace vorla::localservices {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Takes the app version check out of play for the transport the fixture builds.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Makes the target an exact copy: it is removed first, so files added since the last copy do not
// linger. A failed removal is ignored, as the target may not exist yet, but a failed copy throws.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ignored;
  std::filesystem::remove_all(to, ignored);
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  // Replaces the mode of the target folder itself with owner-only access; the entries inside are
  // not touched by this.
  std::filesystem::permissions(to, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

}  // namespace

// ---- The stand-ins.

struct HostStandIns::Parts {
  // The members are built in the order written here, and later ones take earlier ones as
  // arguments, so moving a line can hand out an object that does not exist yet.
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = initializedCrypto();
  LocalBackend backend;
  ListStandIn lists{backend, crypto};
  // Where the space stand-in announces every write, as the backend's realtime does.
  LocalRealtime realtime{
      {.publishableKey = backend.publishableKey(),
       .acceptsToken = [this](const std::string& token) { return backend.acceptsAccessToken(token); },
       .keepFrames = false}};
  SpaceRecordStandIn spaces{backend, &realtime};
  FamilySetupStandIn setup{backend};
  // Leaving and ending the family change what the lists and the family space's readers report.
  FamilyMembersStandIn members{backend, lists, &spaces};
  InvitationsStandIn invitations{backend, lists, crypto};
  SigningKey anchor = SigningKey::generate();
  SigningKey authority = SigningKey::generate();
  ListOrigin releases;
  // Needs the authority's secret key while it is being built, hence the keys come first.
  RunnerTestHost host{authority.secretKey, false};
  LocalRunner runner{host};
  std::shared_ptr<runnerclient::Gateway> gateway;

  // The families the host has offered itself to.
  std::mutex hostMutex;
  // Kept because the setup's record of calls still lists families handled earlier.
  std::set<std::string> offered;
  Json saved;

  Parts() {
    setup.serveBootstrap(lists, spaces, crypto);
    // The invitee reaches the family's enrolled runner, as "runner_status" names it.
    InvitationsStandIn::Connections joining;
    joining.spaces = &spaces;
    joining.realtime = &realtime;
    // Asked at the time of need, since the runner is enrolled only after this wiring is done.
    joining.host = [this](const std::string& familyId) { return setup.enrolledRunner(familyId); };
    invitations.connect(std::move(joining));
    // The release list is signed with the anchor key and published before the gateway is built
    // over its origin and that same anchor.
    releases.serve(runnerclient::Scheme::v2().sign(sampleDocument(1), anchor.secretKey));
    gateway = std::make_shared<runnerclient::Gateway>(testGatewaySettings(host, releases, anchor, authority));
    // The runner resolves access tokens through the same backend that issues them, so a client's
    // sign-in counts for both.
    runner.setTokenCheck([this](const std::string& token) { return backend.accountOf(token); });
    readListsOf(runner, lists);
    runner.onActivation([this](const RunnerEnrollment& enrolled) { setup.activated(enrolled.id); });
    // The runner's recipient for a personal space becomes a host proposal in the setup, with the
    // public key written as hex.
    runner.onPersonalRecipient([this](const PersonalRecipientRequest& request) {
      setup.hostProposes(request.accountId, request.enrollmentId, request.recipient.personalSpaceId,
                         request.recipient.recipientKeyId, platform::toHex(request.recipient.publicKey));
    });
    setup.onChange([this] { actAsHost(); });
    // The runner keeps the records of personal conversations, with the keys the grant gave it.
    runner.keepPersonalRecords(spaces, [this](const std::string& accountId, const std::string& enrollmentId) {
      // Looked up for the account and enrollment at each request, so a new grant revision is used
      // as soon as it is approved. Without an approved grant there are no keys to give.
      auto grant = setup.approvedGrant(accountId, enrollmentId);
      return grant ? std::optional(LocalRunner::PersonalGrant{grant->revision, grant->history}) : std::nullopt;
    });
  }

  // After every change of the family setup: a new family gets the host's offer.
  void actAsHost() {
    std::lock_guard lock(hostMutex);
    // Goes through all recorded creations each time and skips those already offered. With A
    // offered earlier and calls for A and B on record, only B gets an offer.
    for (const Json& created : setup.calls("list_family_create")) {
      const std::string familyId = created.value("p_family_id", "");
      if (familyId.empty() || offered.count(familyId) != 0) continue;
      offered.insert(familyId);
      runner.offer({kEnrollment, 1, familyId});
    }
  }
};

namespace {

std::atomic<HostStandIns*> madeStandIns{nullptr};

// When the tests end, before the program's statics go, the servers stop: their worker threads
// are joined, so nothing they read is torn down under them.
class StopServingAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    if (HostStandIns* standIns = madeStandIns.load()) standIns->stopServing();
  }
};
// Registered while static objects are set up, before the tests run. The test framework takes
// ownership of the object; the variable exists only to make the registration happen.
[[maybe_unused]] const ::testing::Environment* const stopServingAtTheEnd =
    ::testing::AddGlobalTestEnvironment(new StopServingAtTheEnd);

}  // namespace

// Ends serving for the rest of the program. The gateway goes first because it was built over the
// host and the release origin, whose servers stop after it.
void HostStandIns::stopServing() {
  // The gateway joins the threads of the streams it served (the last one would be left).
  parts_->gateway.reset();
  parts_->backend.server().stop();
  parts_->host.server().stop();
  parts_->releases.server().stop();
  parts_->realtime.stop();
}

HostStandIns& HostStandIns::shared() {
  // Never destroyed: the program's worker threads may outlive static destruction. Its servers
  // stop when the tests end (below) and its folder is removed at exit.
  static HostStandIns* standIns = [] {
    // A function-local static, so the account is created once, by the first caller, and other
    // threads wait for it.
    auto* made = new HostStandIns();
    madeStandIns.store(made);
    // Static because the exit handler cannot capture anything. It is built before the handler is
    // registered, so the handler runs before the path is destroyed.
    static std::filesystem::path folder = made->root_;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    // The saved state has to contain the account, so creating it comes first. Each later restore
    // returns to this point.
    made->createAccount();
    made->save();
    return made;
  }();
  return *standIns;
}

HostStandIns::HostStandIns() : parts_(std::make_unique<Parts>()) {
  // The call that makes the folder replaces the Xs in place, so it needs a writable string. Each
  // program run gets a folder of its own.
  std::string pattern = (std::filesystem::temp_directory_path() / "vorla-family-host-XXXXXX").string();
  root_ = ::mkdtemp(pattern.data());
  keychain_ = root_ / "keychain";
  // Holds the keychain as it was at the save; clients work in the other folder.
  savedKeychain_ = root_ / "keychain-as-created";
}

// The shared instance never gets here, which is why its folder is removed by the exit handler.
// Errors are swallowed, as a destructor must not throw.
HostStandIns::~HostStandIns() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

LocalBackend& HostStandIns::backend() { return parts_->backend; }
ListStandIn& HostStandIns::lists() { return parts_->lists; }
SpaceRecordStandIn& HostStandIns::spaces() { return parts_->spaces; }
LocalRealtime& HostStandIns::realtime() { return parts_->realtime; }
FamilySetupStandIn& HostStandIns::familySetup() { return parts_->setup; }
InvitationsStandIn& HostStandIns::invitations() { return parts_->invitations; }
LocalRunner& HostStandIns::runner() { return parts_->runner; }
// The function is bound to the gateway present now, so it has to be fetched before serving stops.
std::function<std::string(const std::string&)> HostStandIns::runnerCall() const {
  return nativeRunnerCall(parts_->gateway);
}
std::string HostStandIns::runnerOrigin() const { return parts_->host.origin(); }

void HostStandIns::save() {
  parts_->saved = Json{{"backend", parts_->backend.saveState()}, {"lists", parts_->lists.saveState()},
                       {"spaces", parts_->spaces.saveState()},   {"setup", parts_->setup.saveState()},
                       {"members", parts_->members.saveState()},         {"invitations", parts_->invitations.saveState()},
                       {"runner", parts_->runner.saveState()}};
  // Saved together with the servers' state, because the keys and the session in the keychain
  // belong to the account the servers know.
  copyFolder(keychain_, savedKeychain_);
}

// Run with no client alive on the keychain folder, since that folder is replaced as a whole at the
// end.
void HostStandIns::restore() {
  const Json& saved = parts_->saved;
  parts_->backend.loadState(saved["backend"]);
  parts_->lists.loadState(saved["lists"]);
  parts_->spaces.loadState(saved["spaces"]);
  parts_->setup.loadState(saved["setup"]);
  // Calls left from an earlier test would look like new families once the offered set is emptied
  // below, and the runner would offer itself to them.
  parts_->setup.clearCalls();
  parts_->members.loadState(saved["members"]);
  parts_->invitations.loadState(saved["invitations"]);
  parts_->runner.loadState(saved["runner"]);
  // Switched on whatever the previous test chose.
  parts_->runner.setProposesPersonal(true);
  {
    std::lock_guard lock(parts_->hostMutex);
    // Lets a family id that an earlier test used be offered again. Taken under the lock because
    // the setup's change callback reads the set.
    parts_->offered.clear();
  }
  copyFolder(savedKeychain_, keychain_);
}

// ---- The client side: host_client.hpp.

void HostStandIns::createAccount() {
  // A temporary client. What it writes to the keychain stays in the folder, and its scope is
  // cancelled and joined on return, before the state is saved.
  HostClient client(*this);
  if (client.auth->sendOTP(kEmail).isFailure()) throw std::runtime_error("the sign-in code was not sent");
  // The code is read straight from the local backend, which takes the place of opening the mail.
  const auto code = parts_->backend.latestCode(kEmail);
  if (!code) throw std::runtime_error("no sign-in code was mailed");
  accountId_ = client.auth->verifyOTP(kEmail, *code).getOrThrow().id;
  // Makes the personal space that the tests start from. No family is created yet; that is left to
  // the repair run.
  const family::FamilySetupSnapshot created = client.owners->setup->createWithPin(accountId_, kPin, {});
  if (!created.personalSpaceId) throw std::runtime_error("the account has no personal space");
  // The runner knows the account's personal space: it keeps a recipient of its own for it.
  parts_->runner.personalSpace(accountId_, *created.personalSpaceId);
}

// An event logged without properties is kept with an empty object, so readers of the list need not
// tell the two apart.
void RecordedAnalytics::logEvent(const std::string& name, const std::optional<lumar::AnalyticsProperties>& params) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(name, params.value_or(lumar::AnalyticsProperties::object()));
}

std::vector<std::pair<std::string, lumar::AnalyticsProperties>> RecordedAnalytics::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

FamilyHostEndToEndFixture::FamilyHostEndToEndFixture()
    : standIns(HostStandIns::shared()), accountId(standIns.accountId()) {
  // Comes before the client is made, which reads its session and keys from the restored keychain.
  standIns.restore();
  client = std::make_unique<HostClient>(standIns);
  auth = client->auth;
  setup = client->owners->setup;
  access = std::make_shared<account::AccountAccessRepo>();
  familyRepo =
      std::make_shared<family::FamilyRepo>(family::FamilyRepo::Collaborators{.backend = client->setupBackend,
                                                                             .lists = client->listRepo,
                                                                             .devices = client->owners->identities,
                                                                             .crypto = client->crypto,
                                                                             .storage = client->storage,
                                                                             .accessStates = access->state(),
                                                                             .scope = client->scope});
  // One clock is shared by the runner repository, its status cache and the host operations, so
  // they agree on the time.
  auto clock = platform::systemTimerClock();
  auto transport =
      std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), standIns.runnerCall());
  auto connection = std::make_shared<family::VerifiedFamilyRunnerConnection>(transport, client->crypto,
                                                                             standIns.runnerOrigin());
  family::FamilyRunnerRepo::Collaborators runnerParts;
  runnerParts.backend = std::make_shared<family::SupabaseFamilyRunnerBackend>(client->rpc);
  runnerParts.devices = client->owners->identities;
  runnerParts.storage = client->storage;
  runnerParts.crypto = client->crypto;
  runnerParts.json = std::make_shared<lumar::JsonCodec>();
  runnerParts.connection = connection;
  runnerParts.lists = client->listRepo;
  runnerParts.clock = clock;
  runnerParts.statusCache = std::make_shared<family::RunnerStatusCache>(5min, clock, nullptr, client->scope);
  // Asks for the token at each call and ignores the argument, since only one account is signed in
  // here.
  runnerParts.accessToken = [auth = auth](const std::string&) { return auth->getCurrentToken(); };
  runnerRepo = std::make_shared<family::FamilyRunnerRepo>(std::move(runnerParts));
  const auto backendClient = client->backendClient;
  auto sessions = std::make_shared<family::FamilyRunnerSessionSource>(
      [backendClient] { return backendClient->currentSessionOrNull(); }, runnerRepo);
  // Gathers the repositories built above, so it follows them. The host repository in turn is given
  // these operations.
  family::FamilyHostOperations::Collaborators k;
  k.setup = setup;
  k.runner = runnerRepo;
  k.connection = connection;
  k.sessions = sessions;
  k.access = access;
  k.auth = auth;
  k.revokeReloadPause = 1s;
  k.unlocked = std::make_shared<family::AccountUnlockSnapshot>();
  k.family = familyRepo;
  k.clock = clock;
  operations = std::make_shared<family::FamilyHostOperations>(std::move(k));

  // Signed in since the account was made: space-ready once the account loads READY.
  platform::withTimeout(30s, [&] {
    // The restored session is picked up in the background, so the account is loaded only once the
    // sign-in shows.
    auth->state().waitUntil(
        [](const account::AuthState& state) { return std::holds_alternative<account::auth_state::Authenticated>(state); });
  });
  const family::FamilySetupSnapshot loaded = setup->load(accountId);
  // A missing device key or personal space would make the dereferences in the transition below
  // undefined, so the fixture stops here with a clear message.
  if (loaded.availability != family::FamilySetupAvailability::READY || !loaded.deviceKeyId || !loaded.personalSpaceId) {
    throw std::runtime_error("the account did not load ready");
  }
  // Done before the host repository is created, so that it finds the account ready from the start.
  access->transition(model::account_access::SpaceReady{accountId, *loaded.deviceKeyId, *loaded.personalSpaceId});

  family::FamilyHostRepo::Collaborators hostParts;
  hostParts.operations = operations;
  hostParts.access = access;
  // A child of the client's scope, so the repository's work belongs to the client.
  hostParts.scope = platform::Scope::child(client->scope.job());
  hostParts.nowMs = [] { return platform::systemWallClock().now().time_since_epoch().count(); };
  // Counts each report that the host answers. It captures the fixture, which is one reason the
  // repository is dropped first at teardown.
  hostParts.onHostAnswering = [this] { hostAnswering.update([](int n) { return n + 1; }); };
  hostParts.family = familyRepo->state().asFlow();
  hostParts.connections = runnerRepo->connections();
  hostParts.analytics = analytics;
  repo = std::make_unique<family::FamilyHostRepo>(std::move(hostParts));
}

// Takes things down in reverse order of use. The client goes last, as its destructor cancels and
// joins the scope that the others run their work on.
FamilyHostEndToEndFixture::~FamilyHostEndToEndFixture() {
  repo.reset();
  operations.reset();
  runnerRepo.reset();
  familyRepo.reset();
  client.reset();
}

// Also looks at the current state, so a condition that already holds returns at once. The wait is
// bounded at 60 seconds.
family::FamilyHostState FamilyHostEndToEndFixture::await(
    const std::function<bool(const family::FamilyHostState&)>& pred) {
  return platform::withTimeout(60s, [&] { return repo->state().waitUntil(pred); });
}

// The count is the total of runs started and must match exactly: after a second fix, ask for 2, as
// waiting for 1 would not end. The refresh has to be over too, so the returned state shows what
// the run changed.
family::FamilyHostState FamilyHostEndToEndFixture::afterRuns(int started) {
  return await([started](const family::FamilyHostState& state) {
    return !state.fixing && state.fixesStarted == started && !state.refreshing;
  });
}

}  // namespace vorla::localservices
