#pragma once
// The backend client's session store over the keychain: the session as one JSON text under
// one key, behind one lock per store. While persistence is not allowed (an account deletion is
// pending) it neither keeps nor hands out a session; a stored session it cannot read is thrown
// away; and before each operation the older copies kept in the settings store are removed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/backend/session_store.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace lumar {

// Removes copies of the session that older versions kept outside the keychain. Never blocks
// on anything but its store; must not call back into the session store.
class ILegacySessionCleaner {
 public:
  virtual ~ILegacySessionCleaner() = default;
  virtual void clean() = 0;
};

class NoOpLegacySessionCleaner final : public ILegacySessionCleaner {
 public:
  static const std::shared_ptr<NoOpLegacySessionCleaner>& shared();
  void clean() override {}
};

// The keys a settings-based session store used: "session", "sb-<host>-session" and
// "sb-<whole address>-session", with '/' and '.' written as '-' and trailing '/' dropped.
class SettingsLegacySessionCleaner final : public ILegacySessionCleaner {
 public:
  SettingsLegacySessionCleaner(std::shared_ptr<platform::SettingsStore> settings, const std::string& supabaseUrl);
  const std::vector<std::string>& legacyKeys() const { return legacyKeys_; }
  // Removes every legacy key (an absent one is no change); a failing write passes through.
  void clean() override;

 private:
  std::shared_ptr<platform::SettingsStore> settings_;
  std::vector<std::string> legacyKeys_;
};

// How the stored session is written and read: every key written (absent values as null,
// "expiresAt" in camel case), keys it does not know skipped when read, the user record kept
// as the backend gave it ("aud" and "id" required).
class SessionJson {
 public:
  std::string encode(const platform::BackendSession& session) const;
  // Throws (JsonError, IllegalArgumentError, nlohmann's parse error) for anything that is no
  // session record. The failure never quotes the text.
  platform::BackendSession decode(std::string_view text) const;
};
inline const SessionJson sessionJson{};

class SecureSessionManager final : public platform::SessionStore {
 public:
  // Blocks; asked while the store's lock is held, so it must not call back into the store.
  using IsPersistenceAllowed = std::function<bool()>;

  SecureSessionManager(std::shared_ptr<ISecureStorage> storage,
                       std::shared_ptr<ILegacySessionCleaner> legacySessionCleaner, SessionJson json,
                       std::string sessionKey, IsPersistenceAllowed isPersistenceAllowed);

  // NoSessionError when persistence is not allowed (before the write, or after it: the write
  // is then deleted again); keychain failures pass through.
  void saveSession(const platform::BackendSession& session) override;
  // NoSessionError when none is stored, persistence is not allowed, or the stored item cannot
  // be read or decoded (the item is then deleted).
  platform::BackendSession loadSession() override;
  // Always allowed; keychain failures pass through.
  void deleteSession() override;

 private:
  void requireEligibility();
  void discardInvalidSession();

  std::shared_ptr<ISecureStorage> storage_;
  std::shared_ptr<ILegacySessionCleaner> legacySessionCleaner_;
  SessionJson json_;
  std::string sessionKey_;
  IsPersistenceAllowed isPersistenceAllowed_;
  // Held for each whole operation: a load never sees half a save, and a delete cannot come
  // between a save's write and its second persistence check.
  platform::Mutex mutex_;
};

}  // namespace lumar
