/*
 * Keeps the backend session as encoded text in secure storage, with save, load and delete each
 * running under one mutex. Save and load ask the persistence callback before touching storage and
 * once more afterwards, because the answer can change while storage works. Legacy settings keys
 * are cleared before the secure item is touched. A session that is missing, unreadable or not
 * permitted ends as NoSessionError, so callers of load have one outcome to handle.
 */
#include "shared/lumar/auth/secure_session_manager.hpp"

#include <algorithm>

#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"

namespace lumar {

namespace {

std::string dashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '-');
  std::replace(text.begin(), text.end(), '.', '-');
  return text;
}

}  // namespace

const std::shared_ptr<NoOpLegacySessionCleaner>& NoOpLegacySessionCleaner::shared() {
  // Built on the first call, with initialisation guarded by the language, then shared by every
  // manager that was given no cleaner.
  static const auto instance = std::make_shared<NoOpLegacySessionCleaner>();
  return instance;
}

SettingsLegacySessionCleaner::SettingsLegacySessionCleaner(std::shared_ptr<platform::SettingsStore> settings,
                                                           const std::string& supabaseUrl)
    : settings_(std::move(settings)) {
  std::string trimmed = supabaseUrl;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const auto schemeEnd = trimmed.find("://");
  const std::string host = schemeEnd == std::string::npos ? trimmed : trimmed.substr(schemeEnd + 3);
  for (auto key : {std::string("session"), "sb-" + dashed(host) + "-session", "sb-" + dashed(trimmed) + "-session"}) {
    // Without a scheme, host and trimmed are equal, so the last two keys coincide and are kept
    // once.
    if (std::find(legacyKeys_.begin(), legacyKeys_.end(), key) == legacyKeys_.end()) legacyKeys_.push_back(key);
  }
}

void SettingsLegacySessionCleaner::clean() {
  for (const auto& key : legacyKeys_) settings_->remove(key);
}

std::string SessionJson::encode(const platform::BackendSession& session) const {
  return platform::encodeBackendSession(session).dump();
}

platform::BackendSession SessionJson::decode(std::string_view text) const {
  platform::OrderedJson json;
  try {
    json = platform::parseStrict(text);
  } catch (const std::exception&) {
    // Cancellation must leave as itself, not as a complaint about the text.
    platform::rethrowIfCancelled();
    // The parser's message may quote the text, which holds tokens.
    throw platform::IllegalArgumentError("The stored session is not JSON");
  }
  return platform::decodeBackendSession(json);
}

SecureSessionManager::SecureSessionManager(std::shared_ptr<ISecureStorage> storage,
                                           std::shared_ptr<ILegacySessionCleaner> legacySessionCleaner,
                                           SessionJson json, std::string sessionKey,
                                           IsPersistenceAllowed isPersistenceAllowed)
    : storage_(std::move(storage)),
      legacySessionCleaner_(std::move(legacySessionCleaner)),
      json_(json),
      sessionKey_(std::move(sessionKey)),
      isPersistenceAllowed_(std::move(isPersistenceAllowed)) {
  // Lets the operations call clean() without a null check.
  if (!legacySessionCleaner_) legacySessionCleaner_ = NoOpLegacySessionCleaner::shared();
}

void SecureSessionManager::requireEligibility() {
  if (!isPersistenceAllowed_()) throw platform::NoSessionError();
}

void SecureSessionManager::discardInvalidSession() {
  // Best effort: a failed delete is swallowed so that the caller can still throw its
  // NoSessionError.
  try {
    storage_->deleteItem(sessionKey_);
  } catch (const std::exception&) {
    platform::rethrowIfCancelled();
  }
}

void SecureSessionManager::saveSession(const platform::BackendSession& session) {
  mutex_.withLock([&] {
    // Comes before the cleaner, so a refused save leaves the legacy keys as they were.
    requireEligibility();
    legacySessionCleaner_->clean();
    storage_->storeString(sessionKey_, json_.encode(session));
    // Permission may be withdrawn during the write; without this check the new item would stay
    // stored.
    if (!isPersistenceAllowed_()) {
      discardInvalidSession();
      throw platform::NoSessionError();
    }
  });
}

platform::BackendSession SecureSessionManager::loadSession() {
  return mutex_.withLock([&] {
    requireEligibility();
    legacySessionCleaner_->clean();
    std::optional<std::string> text;
    try {
      text = storage_->retrieveString(sessionKey_);
    } catch (const SecureStorageException&) {
      // A locked or broken keychain reads as no session, and the item goes: the user signs in again.
      discardInvalidSession();
      throw platform::NoSessionError();
    }
    // Nothing is stored, so there is nothing to discard.
    if (!text) throw platform::NoSessionError();
    platform::BackendSession session;
    try {
      session = json_.decode(*text);
    } catch (const std::exception&) {
      platform::rethrowIfCancelled();
      discardInvalidSession();
      throw platform::NoSessionError();
    }
    // A refusal at this point only withholds the session; the stored item is readable and stays.
    requireEligibility();
    return session;
  });
}

void SecureSessionManager::deleteSession() {
  mutex_.withLock([&] {
    // Eligibility is not asked, so a session can be removed while saving and loading are refused.
    legacySessionCleaner_->clean();
    storage_->deleteItem(sessionKey_);
  });
}

}  // namespace lumar
