/*
 * Joins an update controller to what the user sees. startShared gathers the bundle, the HTTP
 * settings, the account and a controller factory, and start uses them once. From then on the
 * account's state decides the stored channel names, while the controller's delegate calls set the
 * pending update, from which the titles and the button's state follow. The callback kept from
 * willInstallUpdateOnQuit is what a relaunch runs. Without a controller, a check goes to the
 * function given to setCheck.
 */
#include "mac_updater.hpp"

#include <QQmlEngine>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "mac_update_window.hpp"
#include "app/shell/updates/feed_updater.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"
#include "platform/di/container.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {

namespace {

// A feed address and key that take the place of the bundle's entries, with the certificate the
// HTTP client is to accept for it.
struct LocalFeed {
  std::string feedUrl;
  std::string publicKey;
  std::string caPem;
};

// Has to be filled, through useLocalFeed, before startShared first runs; a value set later is not
// read.
std::optional<LocalFeed>& localFeed() {
  static std::optional<LocalFeed> feed;
  return feed;
}

// The running build's number: none when the stamp is not a whole number; 0 for a build that was
// not stamped, which every release is newer than.
std::optional<std::int64_t> runningBuild(const platform::BundleInfo& bundle) {
  const auto stamp = bundle.text(platform::kBundleVersionKey);
  if (!stamp) return 0;
  // stoll alone would take "12abc" as 12 and accept a sign or leading spaces. After this test only
  // a number too large for the type can fail, and that gives none as well.
  if (stamp->empty() || !std::all_of(stamp->begin(), stamp->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  try {
    return std::stoll(*stamp);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

QString pillTitle(MacPendingUpdate update) {
  switch (update) {
    case MacPendingUpdate::ready:
      return platform::localized("Relaunch to update", QStringLiteral("Relaunch to update"));
    case MacPendingUpdate::found:
      return platform::localized("Update Vorla", QStringLiteral("Update Vorla"));
  }
  return {};
}

// Reads the names from the middle part of a dotted token: in "aaa.bbb.ccc" the dots are at 3 and
// 7, so three characters from position 4 are decoded. A missing part, or one of another type,
// gives an empty list instead of an error.
std::vector<std::string> updateChannelsOfToken(const std::string& accessToken) {
  const auto first = accessToken.find('.');
  const auto second = first == std::string::npos ? std::string::npos : accessToken.find('.', first + 1);
  if (second == std::string::npos) return {};
  const auto payload =
      platform::tryFromBase64Url(std::string_view(accessToken).substr(first + 1, second - first - 1), platform::Base64Padding::Without);
  if (!payload) return {};
  // With exceptions turned off, broken JSON comes back as a discarded value, which the object test
  // below turns away.
  const auto claims = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
  if (!claims.is_object()) return {};
  const auto metadata = claims.find("app_metadata");
  if (metadata == claims.end() || !metadata->is_object()) return {};
  const auto channels = metadata->find("update_channels");
  if (channels == metadata->end() || !channels->is_array()) return {};
  std::vector<std::string> names;
  for (const auto& name : *channels) {
    // One entry that is not a string drops the whole list, the names already read included.
    if (!name.is_string()) return {};
    names.push_back(name.get<std::string>());
  }
  return names;
}

// The kind matters more than the names: signedOut and signedIn replace the stored channels, even
// with an empty list when there is no token, while provisional leaves them as they are. Otherwise
// each start would drop the channels until the session was restored.
AccountUpdateChannels accountUpdateChannels(const account::AuthState& state, const std::optional<std::string>& token) {
  if (std::holds_alternative<account::auth_state::Unauthenticated>(state)) {
    return {AccountUpdateChannels::Kind::signedOut, {}};
  }
  if (std::holds_alternative<account::auth_state::Authenticated>(state)) {
    return {AccountUpdateChannels::Kind::signedIn, token ? updateChannelsOfToken(*token) : std::vector<std::string>{}};
  }
  // Initializing, or the session could not be restored yet: the account's data is still coming.
  return {AccountUpdateChannels::Kind::provisional, {}};
}

AccountChannelsSource accountChannelsOf(std::shared_ptr<account::IAuthRepo> auth,
                                        std::shared_ptr<platform::MainDispatcher> main) {
  return [auth = std::move(auth), main = std::move(main)](std::function<void(const AccountUpdateChannels&)> deliver) {
    // The observer holds the repository weakly, so that the subscription by itself does not keep
    // it alive; a state that arrives after it has gone is dropped.
    std::weak_ptr<account::IAuthRepo> weak = auth;
    return auth->state().subscribe(main, [weak, deliver = std::move(deliver)](const account::AuthState& state) {
      auto repo = weak.lock();
      if (!repo) return;
      const bool signedIn = std::holds_alternative<account::auth_state::Authenticated>(state);
      // The token is asked for only in the signed-in state; the other states pass none.
      deliver(accountUpdateChannels(state, signedIn ? repo->getCurrentToken() : std::nullopt));
    });
  };
}

MacUpdater& MacUpdater::shared() {
  static MacUpdater* updater = new MacUpdater(nullptr);
  return *updater;
}

MacUpdater* MacUpdater::create(QQmlEngine*, QJSEngine*) {
  MacUpdater* updater = &shared();
  QQmlEngine::setObjectOwnership(updater, QQmlEngine::CppOwnership);
  return updater;
}

void MacUpdater::useLocalFeed(std::string feedUrl, std::string publicKey, std::string caPem) {
  localFeed() = LocalFeed{std::move(feedUrl), std::move(publicKey), std::move(caPem)};
}

void MacUpdater::startShared() {
  MacUpdater& updater = shared();
  // Saves gathering everything again; start makes the same test for callers that bring their own
  // environment.
  if (updater.started_) return;
  platform::BundleInfo bundle = *platform::mainBundle();
  platform::HttpClientConfig http;
  http.connectTimeout = std::chrono::seconds(30);
  http.requestTimeout = std::chrono::minutes(2);
  if (const auto& local = localFeed()) {
    platform::OrderedJson entries = platform::OrderedJson::object();
    entries[std::string(updates::kFeedUrlKey)] = local->feedUrl;
    entries[std::string(updates::kPublicKeyKey)] = local->publicKey;
    // The local entries win over the bundle's, and the merged bundle serves both the controller
    // factory and start, so the two see the same feed.
    bundle = bundle.overriddenBy(platform::BundleInfo(std::move(entries)));
    http.testTrustAnchorPem = local->caPem;
  }
  MacUpdaterEnvironment environment;
  environment.main = platform::Dispatchers::main();
  std::shared_ptr<account::IAuthRepo> auth;
  // The account is optional: with no repository, or when the container throws, the updater runs on
  // the channels stored earlier. Only a cancellation is passed on.
  try {
    auth = platform::Container::global().getOrNull<account::IAuthRepo>();
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
  }
  if (auth) environment.accountChannels = accountChannelsOf(auth, environment.main);
  // start calls this only when it could read a feed configuration from the bundle. It captures
  // copies, as the environment is moved away below.
  environment.makeController = [bundle, http](const updates::FeedConfiguration& configuration,
                                              updates::UpdaterDelegate& delegate) {
    updates::FeedUpdaterOptions options;
    options.configuration = configuration;
    options.currentBuild = runningBuild(bundle);
    options.currentVersion = bundle.text(platform::kBundleShortVersionKey).value_or("");
    auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
    crypto->initialize();
    options.crypto = crypto;
    options.http = std::make_shared<platform::HttpClient>(http);
    options.clock = platform::systemTimerClock();
    options.main = platform::Dispatchers::main();
    options.worker = platform::Dispatchers::io();
    options.window = std::make_shared<MacUpdateWindow>();
    return std::static_pointer_cast<updates::UpdateController>(updates::FeedUpdater::make(std::move(options), delegate));
  };
  updater.start(bundle, platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite), std::move(environment));
}

MacUpdater::~MacUpdater() {
  // The observations end before the controller does: one of them listens to the controller's own
  // state, and neither should report to an updater that is being taken apart.
  accountObservation_.reset();
  canCheckObservation_.reset();
  controller_.reset();
}

void MacUpdater::start(const platform::BundleInfo& bundle, std::shared_ptr<platform::SettingsStore> defaults,
                       MacUpdaterEnvironment environment) {
  if (started_) return;
  // Set before anything can fail, so a start that ends early below is not tried again by a later
  // call.
  started_ = true;
  defaults_ = std::move(defaults);
  channels_.clear();
  if (defaults_) {
    // Read before the account is observed: the first delivery may come at once, and followChannels
    // compares it with this set.
    if (const auto stored = defaults_->getStringArray(kUpdateChannelsKey)) channels_ = {stored->begin(), stored->end()};
  }
  if (environment.accountChannels) {
    // A delivery may still be under way when the updater is destroyed; the guarded pointer then
    // turns it into nothing.
    QPointer<MacUpdater> self(this);
    accountObservation_ = environment.accountChannels([self](const AccountUpdateChannels& value) {
      if (self) self->followChannels(value);
    });
  }
  const auto configuration = updates::feedConfiguration(bundle);
  // The account is already being followed at this point, so the channels stay up to date even when
  // no controller is made.
  if (!configuration || !environment.makeController) return;
  auto controller = environment.makeController(*configuration, *this);
  try {
    controller->startUpdater();
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
    logger_.error("Updater did not start");
    return;
  }
  // Kept only once it has started. After a failure controller_ stays null and checkForUpdates
  // falls back to check_.
  controller_ = std::move(controller);
  QPointer<MacUpdater> self(this);
  canCheckObservation_ = controller_->canCheckForUpdates().subscribe(environment.main, [self](const bool& canCheck) {
    if (self) self->setCanCheck(canCheck);
  });
}

void MacUpdater::followChannels(const AccountUpdateChannels& value) {
  std::set<std::string> next;
  switch (value.kind) {
    case AccountUpdateChannels::Kind::signedOut:
      break;
    case AccountUpdateChannels::Kind::provisional:
      // Leaves both the set and the store untouched until the account's state is known.
      return;
    case AccountUpdateChannels::Kind::signedIn:
      next = {value.names.begin(), value.names.end()};
      break;
  }
  // Sets are compared, so order and repeats do not count: "beta", "beta" equals a stored "beta"
  // and writes nothing. Signing out with "beta" stored gives an empty set, which is written.
  if (next == channels_) return;
  channels_ = std::move(next);
  if (!defaults_) return;
  try {
    defaults_->putStringArray(kUpdateChannelsKey, {channels_.begin(), channels_.end()});
  } catch (const platform::IoError&) {
    // Kept for this session; the next change writes again.
  }
}

QString MacUpdater::pendingUpdateName() const {
  if (!pendingUpdate_) return QStringLiteral("none");
  return *pendingUpdate_ == MacPendingUpdate::ready ? QStringLiteral("ready") : QStringLiteral("found");
}

void MacUpdater::setPendingUpdate(std::optional<MacPendingUpdate> update) {
  if (pendingUpdate_ == update) return;
  pendingUpdate_ = update;
  Q_EMIT pendingUpdateChanged();
}

void MacUpdater::setCanCheck(bool canCheck) {
  if (canCheck_ == canCheck) return;
  canCheck_ = canCheck;
  Q_EMIT canCheckForUpdatesChanged();
}

// An empty function turns checking off. The flag is the one the controller's observation sets too,
// so whichever comes last decides it.
void MacUpdater::setCheck(std::function<void()> check) {
  check_ = std::move(check);
  setCanCheck(static_cast<bool>(check_));
}

void MacUpdater::checkForUpdates() {
  platform::runGuarded([&] {
    // A started controller goes before the function from setCheck; with neither, nothing happens.
    if (controller_) {
      controller_->checkForUpdates();
    } else if (check_) {
      check_();
    }
  });
}

void MacUpdater::relaunchToUpdate() {
  platform::runGuarded([&] {
    if (install_) install_();
  });
}

void MacUpdater::checkForUpdatesOrRelaunch() {
  // A found update goes through a check; only a ready one has an install callback to run.
  if (pendingUpdate_ == MacPendingUpdate::ready) {
    relaunchToUpdate();
  } else {
    checkForUpdates();
  }
}

bool MacUpdater::willInstallUpdateOnQuit(std::function<void()> installNow) {
  // Stored before the change is announced, so that a listener reacting to "ready" can relaunch at
  // once.
  install_ = std::move(installNow);
  setPendingUpdate(MacPendingUpdate::ready);
  logger_.notice("Update ready to install");
  return true;
}

void MacUpdater::didFinishUpdateCycle() {
  // A cycle that ends with the update still ready did not install it, so the callback is dropped
  // and relaunchToUpdate does nothing from here on. A found update is left to
  // willFinishUpdateSession.
  if (pendingUpdate_ != MacPendingUpdate::ready) return;
  install_ = nullptr;
  setPendingUpdate(std::nullopt);
  logger_.notice("Update cycle ended before installing");
}

void MacUpdater::willHandleShowingUpdate(bool handleShowing, const updates::Release&) {
  // When the controller shows the update itself, no hint is needed. Otherwise the update is marked
  // as found, unless one is already ready, which must not fall back to the lesser state.
  if (handleShowing) return;
  if (pendingUpdate_ != MacPendingUpdate::ready) setPendingUpdate(MacPendingUpdate::found);
}

void MacUpdater::willFinishUpdateSession() {
  // A ready update outlives the session, since its install callback is still waiting;
  // didFinishUpdateCycle ends that one.
  if (pendingUpdate_ == MacPendingUpdate::found) setPendingUpdate(std::nullopt);
}

// ---------------------------------------------------------------------------------------------

MacCheckForUpdatesButton::MacCheckForUpdatesButton(QObject* parent) : QObject(parent) { setUpdater(nullptr); }

void MacCheckForUpdatesButton::setUpdater(MacUpdater* updater) {
  // The test of pending_ lets the constructor's call with null through: updater_ is null already,
  // but nothing is connected yet.
  if (updater_ == updater && pending_) return;
  // Without this the button would go on reporting changes of the updater it had before.
  QObject::disconnect(pending_);
  QObject::disconnect(canCheck_);
  updater_ = updater;
  pending_ = connect(&target(), &MacUpdater::pendingUpdateChanged, this, &MacCheckForUpdatesButton::changed);
  canCheck_ = connect(&target(), &MacUpdater::canCheckForUpdatesChanged, this, &MacCheckForUpdatesButton::changed);
  Q_EMIT changed();
}

QString MacCheckForUpdatesButton::title() const {
  // A found update keeps the ordinary title, because pressing the button then starts a check.
  if (target().pendingUpdate() == MacPendingUpdate::ready) {
    return platform::localized("Relaunch to Update", QStringLiteral("Relaunch to Update"));
  }
  return platform::localized("Check for Updates\u2026", QString::fromUtf8("Check for Updates\u2026"));
}

bool MacCheckForUpdatesButton::enabled() const {
  // A pending update of either kind keeps the button usable even while the controller allows no
  // new check.
  return target().pendingUpdate().has_value() || target().canCheckForUpdates();
}

void MacCheckForUpdatesButton::trigger() {
  // Asks the state at the moment of the press, by the same rule as title, so the action fits the
  // words shown.
  if (target().pendingUpdate() == MacPendingUpdate::ready) {
    target().relaunchToUpdate();
  } else {
    target().checkForUpdates();
  }
}

}  // namespace vorla::app
