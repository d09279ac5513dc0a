/*
 * Keeps one profile in step with the auth state and the backend. The start-up task publishes the
 * stored copy, then follows each auth state it collects; an account change raises generation_ and
 * launches a task that resets the profile and fetches the name. Work started for an account
 * carries that generation and drops its result once the number has moved on. operationMutex_ lets
 * one backend call run at a time, while cacheMutex_ keeps the stored copy and the published
 * profile changing together. Where both are held, operationMutex_ is taken first.
 */
#include "shared/account/profile/profile_repo.hpp"

#include <chrono>

#include "platform/json/strict_parse.hpp"
#include "shared/lumar/log.hpp"
#include "shared/model/preferred_name.hpp"

namespace vorla::account {
namespace {

using namespace std::chrono_literals;

constexpr auto BACKEND_LIMIT = 10s;
constexpr const char* ACCOUNT_CHANGED = "Your account changed. Please try again.";

AuthResult refused(std::string message) {
  return AuthResult::failure(std::make_exception_ptr(AuthException(std::move(message))));
}

}  // namespace

std::optional<std::string> nameFor(const std::optional<Profile>& profile, const std::optional<AuthState>& auth) {
  if (!profile || !auth) return std::nullopt;
  auto* authenticated = std::get_if<auth_state::Authenticated>(&*auth);
  if (!authenticated || authenticated->user.id != profile->accountId) return std::nullopt;
  return profile->preferredName;
}

// An absent accountId never equals the profile's id, so being signed out gives no name without a
// check of its own.
std::optional<std::string> nameFor(const std::optional<Profile>& profile, const std::optional<std::string>& accountId) {
  if (!profile || accountId != profile->accountId) return std::nullopt;
  return profile->preferredName;
}

std::string ProfileRepo::CachedProfile::encode() const {
  platform::OrderedJson json = platform::OrderedJson::object();
  json["accountId"] = accountId;
  // A missing name is written as an explicit null, because decode insists on both keys: no name
  // for account a1 gives {"accountId":"a1","preferredName":null}.
  json["preferredName"] = preferredName ? platform::OrderedJson(*preferredName) : platform::OrderedJson(nullptr);
  return json.dump();
}

ProfileRepo::CachedProfile ProfileRepo::CachedProfile::decode(std::string_view text) {
  const auto json = platform::parseStrict(text);
  auto wrong = [] { return platform::JsonError(platform::JsonErrorKind::WrongType, "Not a cached profile"); };
  // Two entries with both keys present leave no room for a third, so an object with an additional
  // field is rejected too.
  if (!json.is_object() || json.size() != 2 || !json.contains("accountId") || !json.contains("preferredName")) {
    throw wrong();
  }
  const auto& id = json["accountId"];
  const auto& name = json["preferredName"];
  if (!id.is_string() || !(name.is_string() || name.is_null())) throw wrong();
  return CachedProfile{id.get<std::string>(),
                       name.is_null() ? std::nullopt : std::optional<std::string>(name.get<std::string>())};
}

ProfileRepo::ProfileRepo(std::shared_ptr<services::IAccountProfileService> service,
                         std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<IAuthRepo> auth,
                         platform::Scope scope)
    : service_(std::move(service)), storage_(std::move(storage)), auth_(std::move(auth)), scope_(std::move(scope)) {
  startJob_ = scope_.launch([this] {
    cacheMutex_.withLock([this] {
      // Fills the profile only while it is still empty: an early refresh or setPreferredName may
      // already have started a follow task that published something newer than this copy.
      if (auto cached = cachedOrNull()) profile_.compareAndSet(std::nullopt, std::move(cached));
    });
    // One state at a time, each to its end. The repository follows the state as it is when
    // the collector gets to it.
    auth_->state().asFlow().collect([this](const AuthState&) { followSignedIn(); });
  });
}

ProfileRepo::~ProfileRepo() {
  // The collector has to end first, since it is what launches follow tasks as states arrive.
  startJob_->cancelAndJoin();
  std::vector<std::shared_ptr<platform::Job>> jobs;
  {
    // The list is copied so that the lock is free during the joins: a follow task runs refresh,
    // which can reach launchFollowing and need this lock.
    std::lock_guard lock(followJobMutex_);
    jobs = followJobs_;
  }
  for (auto& job : jobs) job->cancel();
  for (auto& job : jobs) job->joinNonCancellable();
}

std::optional<std::string> ProfileRepo::signedInAccountId() const {
  const AuthState state = auth_->state().value();
  if (auto* authenticated = std::get_if<auth_state::Authenticated>(&state)) return authenticated->user.id;
  return std::nullopt;
}

void ProfileRepo::deleteCopy() { storage_->deleteItem(STORAGE_KEY); }

// The same account again leaves the generation alone, and states other than these two change
// nothing. Signing in to A, out, and in to A again goes 1, 2, 3, so work from the first session is
// recognised as old although the account id matches.
std::int64_t ProfileRepo::followSignedIn() {
  std::lock_guard lock(followMutex_);
  const AuthState state = auth_->state().value();
  if (const auto* authenticated = std::get_if<auth_state::Authenticated>(&state)) {
    if (authenticated->user.id != followedAccountId_) follow(authenticated->user.id);
  } else if (std::holds_alternative<auth_state::Unauthenticated>(state)) {
    clear();
  }
  return generation_.load();
}

void ProfileRepo::follow(const std::string& accountId) {
  const std::int64_t generation = ++generation_;
  followedAccountId_ = accountId;
  // The copy's name is shown at once if it belongs to this account; otherwise the profile starts
  // without a name. refresh comes after updateCopy has released cacheMutex_, which store takes
  // again.
  launchFollowing([this, generation, accountId] {
    updateCopy(generation, [&] {
      auto cached = cachedOrNull();
      if (cached && cached->accountId != accountId) deleteCopy();
      std::optional<std::string> name = cached && cached->accountId == accountId ? cached->preferredName : std::nullopt;
      profile_.set(Profile{accountId, name});
    });
    refresh();
  });
}

void ProfileRepo::clear() {
  const std::int64_t generation = ++generation_;
  // Forgetting the id makes a later sign-in to the same account count as a change.
  followedAccountId_.reset();
  launchFollowing([this, generation] {
    updateCopy(generation, [&] {
      // The profile is emptied before the deletion, so a storage that refuses to delete still
      // leaves no name on show.
      profile_.set(std::nullopt);
      deleteCopy();
    });
  });
}

void ProfileRepo::launchFollowing(std::function<void()> work) {
  std::lock_guard lock(followJobMutex_);
  if (followJob_) followJob_->cancel();
  followJob_ = scope_.launch(std::move(work));
  std::erase_if(followJobs_, [](const auto& job) { return job->isCompleted(); });
  followJobs_.push_back(followJob_);
}

void ProfileRepo::updateCopy(std::int64_t generation, const std::function<void()>& update) {
  try {
    cacheMutex_.withLock([&] {
      // Compared under cacheMutex_: if the generation rises during the update, the newer task
      // waits for the mutex and writes last.
      if (generation_.load() == generation) update();  // else overtaken by a later account change
    });
  } catch (...) {
    platform::rethrowIfCancelled();
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    // A storage that refused to delete the copy: the next state still gets handled.
    lumar::logWarning("ProfileRepo", "Couldn't update the stored profile: " +
                                         platform::shortTypeName(std::current_exception()));
  }
}

// No copy, and an ordinary failure to read, decode or normalize one, both come back as none; other
// failures pass through.
std::optional<Profile> ProfileRepo::cachedOrNull() {
  try {
    auto text = storage_->retrieveString(STORAGE_KEY);
    if (!text) return std::nullopt;
    auto cached = CachedProfile::decode(*text);
    std::optional<std::string> name;
    if (cached.preferredName) name = model::PreferredName::normalize(*cached.preferredName);
    return Profile{cached.accountId, name};
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return std::nullopt;
  }
}

// Returns true only when the name was both stored and published for an account that is still
// current.
bool ProfileRepo::store(std::int64_t generation, const std::string& accountId, const std::optional<std::string>& name) {
  return cacheMutex_.withLock([&] {
    // Both tests are needed: the auth state can already name another account before followSignedIn
    // has raised the generation, and the generation catches a sign-out followed by a return to the
    // same account.
    auto current = [&] { return generation_.load() == generation && signedInAccountId() == accountId; };
    if (!current()) return false;
    storage_->storeString(STORAGE_KEY, CachedProfile{accountId, name}.encode());
    if (current()) {
      profile_.set(Profile{accountId, name});
      return true;
    }
    // The account changed while writing: leave no copy for the old one.
    deleteCopy();
    return false;
  });
}

void ProfileRepo::refresh() {
  const auto accountId = signedInAccountId();
  if (!accountId) return;
  // Catches up with the auth state before the number is taken, so that this call's own catching up
  // isn't mistaken for an account change.
  const std::int64_t generation = followSignedIn();
  try {
    operationMutex_.withLock([&] {
      // Waiting for the mutex can take as long as another backend call, so the account is checked
      // again before this one starts. The id comparison also covers a change between reading
      // accountId and taking the generation.
      if (generation_.load() != generation || signedInAccountId() != accountId) return;
      auto name = platform::withTimeout(BACKEND_LIMIT, [&] { return service_->fetchName(*accountId); });
      store(generation, *accountId, name);
    });
  } catch (...) {
    // The time-out is an ordinary failure here.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

AuthResult ProfileRepo::setPreferredName(const std::optional<std::string>& name) {
  const auto accountId = signedInAccountId();
  if (!accountId) return refused("Sign in to change your preferred name.");
  std::optional<std::string> checked;
  if (name) {
    try {
      // Checked before any backend work. With no name given, checked stays empty, and that empty
      // value is what asks the backend to remove the name.
      checked = model::PreferredName::normalize(*name);
    } catch (const platform::IllegalArgumentError&) {
      return refused(std::string(model::PreferredName::VALIDATION_MESSAGE));
    }
  }
  const std::int64_t generation = followSignedIn();
  try {
    return operationMutex_.withLock([&] {
      if (generation_.load() != generation || signedInAccountId() != accountId) return refused(ACCOUNT_CHANGED);
      auto saved = platform::withTimeout(BACKEND_LIMIT, [&] { return service_->saveName(*accountId, checked); });
      // What gets stored is the backend's reply, not the text sent. An account change during the
      // save is reported as a refusal, and the new account's profile is not touched.
      if (!store(generation, *accountId, saved)) return refused(ACCOUNT_CHANGED);
      return AuthResult::success(std::monostate{});
    });
  } catch (...) {
    auto error = std::current_exception();
    if (!platform::isOrdinaryFailure(error)) throw;
    // A time-out, a backend failure and a storage failure share this message; the original failure
    // travels along inside the AuthException.
    return AuthResult::failure(
        std::make_exception_ptr(AuthException("Couldn\u2019t save your preferred name. Please try again.", error)));
  }
}

}  // namespace vorla::account
