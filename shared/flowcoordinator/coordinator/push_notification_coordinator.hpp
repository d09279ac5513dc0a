#pragma once
// When the user is asked, once, whether the application may send notifications, and what the
// notification features do when the account's access changes. The ask is the push-permission
// flow; this coordinator presents and finishes it. "push.promptSeen" records an answer until an
// account that was served loses its access.

#include <memory>
#include <optional>
#include <string>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/flowcoordinator/coordinator/push_open_router.hpp"
#include "shared/flowcoordinator/push_permission_flow.hpp"
#include "shared/model/account_access.hpp"
#include "shared/services/push/push_registration_repo.hpp"

namespace vorla::flowcoordinator {

class IPushNotificationCoordinator {
 public:
  virtual ~IPushNotificationCoordinator() = default;
  // True exactly while the permission flow stands at its prompt.
  virtual platform::StateStream<bool> showPermissionPrompt() const = 0;
  // The user's first note was written: may present the prompt. Returns at once.
  virtual void onFirstNoteWritten() = 0;
  // Blocks. The user answered the prompt; a failing registration request is rethrown once the
  // answer is stored and the flow finished.
  virtual void onPermissionPromptResponse(bool enableNotifications) = 0;
};

class PushNotificationCoordinator final : public IPushNotificationCoordinator {
 public:
  static constexpr const char* KEY_PROMPT_SEEN = "push.promptSeen";
  using AccessStream = platform::StateStream<std::shared_ptr<const model::AccountAccessState>>;

  // `dispatcher` null: the default pool.
  PushNotificationCoordinator(AccessStream access, std::shared_ptr<services::IPushRegistrationRepo> registration,
                              std::shared_ptr<platform::SettingsStore> settings,
                              std::shared_ptr<PushPermissionFlowCoordinator> flow,
                              std::shared_ptr<PushOpenRouter> opens,
                              std::shared_ptr<platform::Dispatcher> dispatcher = nullptr);
  // Cancels the coordinator's tasks and waits for those running.
  ~PushNotificationCoordinator() override;
  PushNotificationCoordinator(const PushNotificationCoordinator&) = delete;
  PushNotificationCoordinator& operator=(const PushNotificationCoordinator&) = delete;

  platform::StateStream<bool> showPermissionPrompt() const override { return showPermissionPrompt_; }
  void onFirstNoteWritten() override;
  void onPermissionPromptResponse(bool enableNotifications) override;

  // The account of the last ready access state, none at start and after a revocation (for tests
  // and diagnostics).
  platform::StateStream<std::optional<std::string>> servedAccountId() const {
    return servedAccountId_.asStateStream();
  }

 private:
  void onAccess(const model::AccountAccessState& state);
  bool promptSeen() const;

  std::shared_ptr<services::IPushRegistrationRepo> registration_;
  std::shared_ptr<platform::SettingsStore> settings_;
  std::shared_ptr<PushPermissionFlowCoordinator> flow_;
  std::shared_ptr<PushOpenRouter> opens_;
  platform::Scope scope_;
  platform::StateStream<bool> showPermissionPrompt_;
  // Written only by the access collector.
  platform::MutableStateStream<std::optional<std::string>> servedAccountId_{std::nullopt};
};

}  // namespace vorla::flowcoordinator
