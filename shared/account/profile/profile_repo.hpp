#pragma once
// The signed-in user's profile: the account id and the preferred name the assistant uses. The
// name lives on the backend; a copy in the sign-in secure storage lets the next start show it
// before the backend answers. Follows the auth repository's state by itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/services/account_profile_service.hpp"

namespace vorla::account {

struct Profile {
  std::string accountId;
  std::optional<std::string> preferredName;

  std::string toText() const { return "Profile(REDACTED)"; }
  bool operator==(const Profile&) const = default;
};

// The name when `auth` is signed in to the profile's account, else none.
std::optional<std::string> nameFor(const std::optional<Profile>& profile, const std::optional<AuthState>& auth);
std::optional<std::string> nameFor(const std::optional<Profile>& profile, const std::optional<std::string>& accountId);

class IProfileRepo {
 public:
  virtual ~IProfileRepo() = default;
  virtual platform::StateStream<std::optional<Profile>> profile() const = 0;
  // Fails only by cancellation or a fatal error; a failed fetch leaves the profile as it was.
  virtual void refresh() = 0;
  // None removes the name. Refusals come back as an AuthException in the result.
  virtual AuthResult setPreferredName(const std::optional<std::string>& name) = 0;
};

class ProfileRepo final : public IProfileRepo {
 public:
  static constexpr const char* STORAGE_KEY = "account_profile_v1";

  // The stored copy: a JSON object with exactly "accountId" and "preferredName" (null when none).
  struct CachedProfile {
    std::string accountId;
    std::optional<std::string> preferredName;

    std::string toText() const { return "CachedProfile(REDACTED)"; }
    bool operator==(const CachedProfile&) const = default;
    std::string encode() const;
    // JsonError for anything but exactly that object.
    static CachedProfile decode(std::string_view text);
  };

  // Starts following `auth` in `scope`.
  ProfileRepo(std::shared_ptr<services::IAccountProfileService> service,
              std::shared_ptr<lumar::ISecureStorage> storage, std::shared_ptr<IAuthRepo> auth, platform::Scope scope);
  // Stops the start-up task and the last refresh, which refer to this object.
  ~ProfileRepo() override;

  platform::StateStream<std::optional<Profile>> profile() const override { return profile_.asStateStream(); }
  void refresh() override;
  AuthResult setPreferredName(const std::optional<std::string>& name) override;

 private:
  // Brings the followed account up to the signed-in state and returns that account's
  // generation. The auth state's collector calls it on each change, and every backend call
  // before it starts: a call made right after a sign-in, before the collector has got to it,
  // would otherwise take the collector's catching up for an account change.
  std::int64_t followSignedIn();
  // With followMutex_ held: a new generation, whose copy and profile a task brings up to date.
  void follow(const std::string& accountId);
  void clear();
  // Replaces the running follow task (cancelled) with `work`.
  void launchFollowing(std::function<void()> work);
  // Runs `update` on the copy and the profile unless a later account change overtook
  // `generation`, logging a storage failure instead of throwing it.
  void updateCopy(std::int64_t generation, const std::function<void()>& update);
  bool store(std::int64_t generation, const std::string& accountId, const std::optional<std::string>& name);
  std::optional<Profile> cachedOrNull();
  std::optional<std::string> signedInAccountId() const;
  void deleteCopy();

  std::shared_ptr<services::IAccountProfileService> service_;
  std::shared_ptr<lumar::ISecureStorage> storage_;
  std::shared_ptr<IAuthRepo> auth_;
  platform::Scope scope_;

  platform::MutableStateStream<std::optional<Profile>> profile_{std::nullopt};
  platform::Mutex cacheMutex_;
  platform::Mutex operationMutex_;
  std::atomic<std::int64_t> generation_{0};
  std::mutex followMutex_;
  std::optional<std::string> followedAccountId_;  // guarded by followMutex_
  std::mutex followJobMutex_;
  std::shared_ptr<platform::Job> followJob_;
  // Every follow task not yet known to have ended: a cancelled one may still be finishing a
  // backend call that does not stop halfway.
  std::vector<std::shared_ptr<platform::Job>> followJobs_;
  std::shared_ptr<platform::Job> startJob_;
};

}  // namespace vorla::account
