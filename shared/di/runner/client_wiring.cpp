// The runner session source, the runner client, its warm-up, the device tools this device
// offers and the command journal with the user context each command carries.
#include "platform/core/errors.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/family/runner/family_runner_session_source.hpp"
#include "shared/family/runner/runner_lists.hpp"
#include "shared/runner/user_context.hpp"
#include "shared/services/location/location_service.hpp"
#include "shared/services/settings_repo.hpp"

namespace vorla::di::runner_wiring {

namespace {

// The everyday part of every command's user context, read afresh each time.
runner::RunnerUserContext commandUserContext(Container& c) {
  // Profile and sign-in state are two separate snapshots and may belong to different accounts for
  // a moment; the test below settles that.
  const std::optional<account::Profile> profile = c.get<account::IProfileRepo>()->profile().value();
  const account::AuthState auth = c.get<account::IAuthRepo>()->state().value();
  std::optional<std::string> preferredName;
  // The name is used when someone is signed in with a non-empty id and the profile is that same
  // account's. If the profile still belongs to a1 while a2 is signed in, the name stays empty, so
  // a2's command does not carry a1's name.
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&auth);
      signedIn && !signedIn->user.id.empty() && profile && profile->accountId == signedIn->user.id) {
    preferredName = profile->preferredName;
  }
  const bool webTools = c.get<services::ISettingsRepo>()->get().webToolsEnabled;
  std::set<runner::RunnerDeviceTool> deviceTools = c.get<runner::RunnerDeviceTools>()->offered();
  auto context = runner::RunnerUserContext::current(preferredName, platform::systemWallClock().now(),
                                                    platform::currentTimeZone(), webTools, std::move(deviceTools));
  // An empty result means no context could be made for the current time zone. Throwing stops the
  // command here instead of sending it without a context.
  if (!context) throw platform::IllegalStateError("The device's time zone has no usable id.");
  return *std::move(context);
}

}  // namespace

// The session is passed as a function, so the source sees a renewed or ended session at its next
// question instead of holding on to the one present at construction.
std::shared_ptr<runner::IRunnerClientSessionSource> makeRunnerSessionSource(Container& c) {
  auto backend = c.get<platform::BackendClient>();
  auto session = [backend] { return backend->currentSessionOrNull(); };
  return std::make_shared<family::FamilyRunnerSessionSource>(std::move(session), c.get<family::FamilyRunnerRepo>());
}

// Brings together the session source, the command transport, the crypto box and two kinds of
// lists: the recipient lists behind the anchor and the record lists.
std::shared_ptr<runner::RunnerClient> makeRunnerClient(Container& c) {
  auto sessions = c.get<runner::IRunnerClientSessionSource>();
  auto transport = c.get<runner::IRunnerCommandTransport>();
  auto crypto = c.get<encryption::ICryptoBox>();
  auto runnerLists = std::make_shared<family::RunnerLists>(
      c.get<family::RecipientListRepo>(), c.get<encryption::ICryptoBox>(), c.get<family::IFamilyRunnerConnection>());
  // The anchor and the lists inside it are made here, not taken from the container, and after the
  // moves the client holds the anchor alone.
  auto anchor = std::make_shared<family::RunnerListAnchor>(std::move(runnerLists));
  auto lists = c.get<encryption::IRecordLists>();
  return std::make_shared<runner::RunnerClient>(std::move(sessions), std::move(transport), std::move(crypto),
                                                std::move(anchor), std::move(lists));
}

std::shared_ptr<runner::IRunnerWarmupRepo> makeRunnerWarmupRepo(Container& c) {
  auto client = c.get<runner::RunnerClient>();
  auto warmHost = [client] { client->warm(); };
  // The warm-up repository gets a child scope for its work and shares ownership of the client
  // through warmHost.
  auto repo = std::make_shared<runner::RunnerWarmupRepo>(std::move(warmHost), childScope(c));
  // Besides direct requests for a warm-up, an account refresh triggers one too. It is hooked up
  // last because it needs the finished repository.
  followWithDefaults(*c.get<account::IAccountRefresh>(), repo, [](runner::RunnerWarmupRepo& warmup) { warmup.warm(); });
  return repo;
}

// The settings are handed over as a function, so a tool the user switches on or off is noticed
// without rebuilding this object. commandUserContext asks it for the offered tools for each
// command.
std::shared_ptr<runner::RunnerDeviceTools> makeRunnerDeviceTools(Container& c) {
  auto settings = c.get<services::ISettingsRepo>();
  auto location = c.get<services::ILocationService>();
  return std::make_shared<runner::RunnerDeviceTools>([settings] { return settings->get(); }, std::move(location),
                                                     monotonicClock(), runner::RunnerDeviceTools::DEFAULT_BUDGET,
                                                     platform::Dispatchers::defaultDispatcher());
}

// The sessions opened by the chat repository write their commands through this journal. Its
// storage comes from the same lookup that account setup uses.
std::shared_ptr<runner::RunnerCommandJournal> makeRunnerCommandJournal(Container& c) {
  auto client = c.get<runner::RunnerClient>();
  auto storage = spaceIdentityStorage(c);
  // Runs when the journal asks for it, which is when the profile, sign-in state, settings and
  // device tools are resolved. Building the journal therefore needs none of them, but the
  // container has to outlive it.
  auto userContext = [container = &c] { return commandUserContext(*container); };
  return std::make_shared<runner::RunnerCommandJournal>(std::move(client), std::move(storage), nullptr,
                                                        std::move(userContext));
}

}  // namespace vorla::di::runner_wiring
