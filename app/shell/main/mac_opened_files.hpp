#pragma once
// Files that reach the application from outside become one new chat with them attached, once
// the application is set up:
// - MacOpenedFiles takes the files opened with the application: a file opened again within
//   2 s is dropped, the files that arrive within 0.15 s of a batch's first are read together,
//   and what was read is held until a ready step, then one chat starts with everything held.
//   While signing in or setting up, each batch that adds attachments says once "Your files will
//   open in a new chat once Vorla is set up." ("clock"); while LOADING nothing is said.
// - MacShareIntake answers the "share" link: on a ready step it reads the share inbox into a
//   new chat; otherwise it waits for the first ready step (saying "What you shared opens in a
//   new chat once Vorla is set up." ("info") unless still LOADING).
// - ShareInbox reads the app-group container's "Library/Caches/ShareInbox": its visible
//   entries in code-point order of their NFC names, through the attachment reader (none
//   pending), then removes the folder (a symlink in its place is removed, never followed).
// Ready: neither LOADING, LOGIN_FLOW, ONBOARDING_FLOW, LEGAL_UPDATE nor APP_UPDATE. Main thread.

#include <QMetaObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/main/mac_app_delegate.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/log/system_log.hpp"
#include "shared/flowcoordinator/root/root_state.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::app {

bool isReadyForSharedItems(flowcoordinator::RootStep step);

class ShareInbox {
 public:
  ShareInbox() = delete;
  // The container's "Library/Caches/ShareInbox", or none without a container.
  static std::optional<std::filesystem::path> inboxURL(const std::optional<std::filesystem::path>& containerRoot);
  // The inbox's visible entries, sorted by name (NFC, then code points); empty when unreadable.
  static std::vector<std::filesystem::path> entries(const std::filesystem::path& inbox);
  // Reads the inbox through `read` (off the main thread) and hands the attachments to `done` on
  // the main thread, the folder removed by then. Without a container: `done` with none, and no
  // file is touched.
  static void collect(const std::optional<std::filesystem::path>& containerRoot, const AttachmentReader& read,
                      std::function<void(std::vector<model::PendingAttachment>)> done);
  // Removes the inbox: a folder with what it holds, a symlink itself (its target is kept).
  static void remove(const std::filesystem::path& inbox);
};

class MacOpenedFiles {
 public:
  static constexpr std::chrono::milliseconds kGatherDelay{150};
  static constexpr double kDuplicateWindow = 2.0;

  explicit MacOpenedFiles(const MacAppDelegateEnvironment& environment);
  ~MacOpenedFiles();
  MacOpenedFiles(const MacOpenedFiles&) = delete;
  MacOpenedFiles& operator=(const MacOpenedFiles&) = delete;

  // File URLs ("file://" + path) of one open request, or one.
  void receive(const std::vector<std::string>& fileURLs);

  const std::vector<model::PendingAttachment>& held() const { return held_; }
  bool isGathering() const { return gathering_ != 0; }
  bool isObservingStep() const { return static_cast<bool>(stepObserver_); }

 private:
  void readArriving();
  void deliverWhenReady();
  void deliver(flowcoordinator::RootStep step);
  void startChat();
  void endStepObserver();

  const MacAppDelegateEnvironment& environment_;
  platform::SystemLogger logger_{"ai.vorlaapp.vorla.macos", "OpenFile"};
  std::vector<std::string> arriving_;
  std::map<std::string, std::chrono::nanoseconds> recent_;
  std::uint64_t gathering_ = 0;
  std::vector<model::PendingAttachment> held_;
  QMetaObject::Connection stepObserver_;
  // Each subscription's number: deliveries of an ended one are dropped.
  std::uint64_t stepGeneration_ = 0;
  bool toldWaiting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class MacShareIntake {
 public:
  // The process's one intake.
  static MacShareIntake& shared();
  MacShareIntake() = default;
  ~MacShareIntake();
  MacShareIntake(const MacShareIntake&) = delete;
  MacShareIntake& operator=(const MacShareIntake&) = delete;

  // On a ready step reads the inbox into a new chat on a later main turn, then `followUp`;
  // otherwise waits for the first ready step.
  void openWhenReady(const MacAppDelegateEnvironment& environment, std::function<void()> followUp);
  bool isWaiting() const { return static_cast<bool>(waiting_); }

 private:
  static void startChat(const MacAppDelegateEnvironment& environment, std::function<void()> followUp);

  QMetaObject::Connection waiting_;
};

}  // namespace vorla::app
