/*
 * Turns files that reach the application from outside into attachments of one new chat. Files
 * opened with the application pass through a duplicate filter, a short gathering timer and the
 * attachment reader into a held list, which a ready step of the window presenter empties into the
 * chat. Shared files stay on disk in the inbox folder until a ready step, when they are read, the
 * folder is removed and the chat starts. Both routes ask the same readiness test and listen to the
 * presenter's step changes while they wait. Callbacks that may outlive their object check a weak
 * reference first.
 */
#include "app/shell/main/mac_opened_files.hpp"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/shell/main/main_thread.hpp"
#include "app/shell/presenter/window_presenter.hpp"
#include "platform/async/dispatcher.hpp"
#include "platform/qt/localized.hpp"
#include "platform/text/case_and_normalization.hpp"

namespace vorla::app {

namespace fs = std::filesystem;
using flowcoordinator::RootStep;

namespace {

std::string standardized(const std::string& fileURL) {
  const QUrl url(QString::fromStdString(fileURL));
  const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : fileURL;
  return fs::path(path).lexically_normal().string();
}

// Left unnormalized because this path is opened: collapsing ".." as text can name another file
// when a folder on the way is a symlink.
fs::path localPath(const std::string& fileURL) {
  const QUrl url(QString::fromStdString(fileURL));
  return fs::path(url.isLocalFile() ? url.toLocalFile().toStdString() : fileURL);
}

}  // namespace

// Both intakes gate on this, so a step admitted here releases held files and the share inbox
// alike.
bool isReadyForSharedItems(RootStep step) { return isAppReadyAt(step) && step != RootStep::LOGIN_FLOW; }

// ---------------------------------------------------------------------------------------------
// The share inbox.

std::optional<fs::path> ShareInbox::inboxURL(const std::optional<fs::path>& containerRoot) {
  if (!containerRoot) return std::nullopt;
  return *containerRoot / "Library" / "Caches" / "ShareInbox";
}

std::vector<fs::path> ShareInbox::entries(const fs::path& inbox) {
  std::error_code error;
  // A symlink in the inbox's place is not listed through.
  if (fs::is_symlink(fs::symlink_status(inbox, error))) return {};
  std::vector<std::pair<std::string, fs::path>> named;
  for (fs::directory_iterator it(inbox, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // The name is normalized only for sorting; the path keeps the spelling on disk, so the file
    // can still be opened.
    named.emplace_back(platform::normalize(name, platform::NormalizationForm::NFC), it->path());
  }
  // UTF-8 byte order is code-point order: upper case before lower case, no locale.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> sorted;
  for (auto& [name, path] : named) sorted.push_back(std::move(path));
  return sorted;
}

void ShareInbox::remove(const fs::path& inbox) {
  std::error_code error;
  // Looks at the link itself, so a symlink whose target is gone still counts as existing and gets
  // removed.
  const auto status = fs::symlink_status(inbox, error);
  if (error || !fs::exists(status)) return;
  if (fs::is_symlink(status)) {
    fs::remove(inbox, error);
    return;
  }
  // remove_all removes the links inside the folder, never what they point to.
  fs::remove_all(inbox, error);
}

// Every path that ends calls done once, with an empty list when there is nothing to attach.
void ShareInbox::collect(const std::optional<fs::path>& containerRoot, const AttachmentReader& read,
                         std::function<void(std::vector<model::PendingAttachment>)> done) {
  const auto inbox = inboxURL(containerRoot);
  if (!inbox) {
    done({});
    return;
  }
  auto files = entries(*inbox);
  // A folder with only hidden entries also lands here and is removed with them.
  if (files.empty()) {
    remove(*inbox);
    done({});
    return;
  }
  const fs::path folder = *inbox;
  // Removal has to wait for the reader's callback, since the files must exist while they are read.
  read(std::move(files), 0, [folder, done = std::move(done)](std::vector<model::PendingAttachment> attachments) {
    remove(folder);
    done(std::move(attachments));
  });
}

// ---------------------------------------------------------------------------------------------
// Opened files.

MacOpenedFiles::MacOpenedFiles(const MacAppDelegateEnvironment& environment) : environment_(environment) {}

MacOpenedFiles::~MacOpenedFiles() {
  *alive_ = false;
  // A timer that has already posted its main-thread work is beyond cancelling; that work finds
  // alive_ expired and returns.
  if (gathering_ != 0) environment_.clock->cancelTimer(gathering_);
  endStepObserver();
}

void MacOpenedFiles::receive(const std::vector<std::string>& fileURLs) {
  const auto now = environment_.clock->now();
  const auto window = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kDuplicateWindow));
  // Entries expire by the time they were accepted, and a dropped repeat does not renew it. Opened
  // at 0 s, 1.5 s and 2.1 s, a file is accepted, dropped, then accepted again.
  std::erase_if(recent_, [&](const auto& entry) { return now - entry.second >= window; });
  std::vector<std::string> kept;
  for (const auto& url : fileURLs) {
    const auto key = standardized(url);
    if (recent_.contains(key)) continue;
    // The same file twice in one request is kept once.
    recent_[key] = now;
    kept.push_back(url);
  }
  if (kept.empty()) return;
  arriving_.insert(arriving_.end(), kept.begin(), kept.end());
  // A running timer is not restarted, so steady arrivals cannot postpone the read: files at 0 and
  // 100 ms are read at about 150 ms, and one arriving after that read begins starts a new batch.
  if (gathering_ != 0) return;
  std::weak_ptr<bool> alive = alive_;
  // The timer's id exists only once schedule returns, so the callback reaches it through shared
  // storage. It is compared with gathering_ to ignore a timer that is no longer the current one.
  auto id = std::make_shared<std::uint64_t>(0);
  *id = environment_.clock->schedule(now + kGatherDelay, [this, alive, id] {
    const auto fired = *id;
    onMain([this, alive, fired] {
      if (alive.expired() || gathering_ != fired) return;
      readArriving();
    });
  });
  gathering_ = *id;
}

void MacOpenedFiles::readArriving() {
  // The list and the timer id are cleared before reading, so files arriving during the read form
  // their own batch.
  auto batch = std::exchange(arriving_, {});
  gathering_ = 0;
  logger_.info("Reading " + std::to_string(batch.size()) + " opened file(s)");
  std::vector<fs::path> files;
  for (const auto& url : batch) files.push_back(localPath(url));
  std::weak_ptr<bool> alive = alive_;
  // The second argument is the number of attachments already held; the share inbox passes 0.
  environment_.readAttachments(std::move(files), static_cast<std::int64_t>(held_.size()),
                               [this, alive](std::vector<model::PendingAttachment> attachments) {
                                 if (alive.expired() || attachments.empty()) return;
                                 held_.insert(held_.end(), attachments.begin(), attachments.end());
                                 deliverWhenReady();
                               });
}

void MacOpenedFiles::deliverWhenReady() {
  // Reset for each batch that added attachments, so the waiting message can appear again for it.
  toldWaiting_ = false;
  MacWindowPresenter* presenter = &environment_.windowPresenter();
  if (!stepObserver_) {
    const auto generation = ++stepGeneration_;
    std::weak_ptr<bool> alive = alive_;
    // Each value, the current one included, arrives on a later main turn.
    auto post = [this, alive, generation, presenter] {
      // The step is captured when the signal fires, so a later change does not alter the value
      // being delivered.
      const RootStep step = presenter->step();
      onMain([this, alive, generation, step] {
        if (alive.expired() || !stepObserver_ || stepGeneration_ != generation) return;
        deliver(step);
      });
    };
    stepObserver_ = QObject::connect(presenter, &MacWindowPresenter::stepChanged, presenter, post);
    post();
  }
  // Acts on the current step at once. If that starts the chat, the observer ends and the value
  // posted above is dropped.
  deliver(presenter->step());
}

void MacOpenedFiles::deliver(RootStep step) {
  // Leaves toldWaiting_ unset, so the message can still appear when loading gives way to a setup
  // step.
  if (step == RootStep::LOADING) return;
  if (isReadyForSharedItems(step)) {
    startChat();
    return;
  }
  if (toldWaiting_) return;
  toldWaiting_ = true;
  constexpr const char* kWaiting = "Your files will open in a new chat once Vorla is set up.";
  environment_.showToast(platform::localized(kWaiting, QString::fromUtf8(kWaiting)).toStdString(), "clock");
}

void MacOpenedFiles::endStepObserver() {
  if (stepObserver_) QObject::disconnect(stepObserver_);
  stepObserver_ = {};
}

void MacOpenedFiles::startChat() {
  endStepObserver();
  // Emptying held_ keeps these attachments out of the next chat; a second call finds none and
  // starts nothing.
  auto attachments = std::exchange(held_, {});
  if (attachments.empty()) return;
  logger_.info("Starting a new chat with " + std::to_string(attachments.size()) + " opened file(s)");
  environment_.startNewChatWithAttachments(std::move(attachments));
  environment_.windowPresenter().showMainWindow();
}

// ---------------------------------------------------------------------------------------------
// The share intake.

MacShareIntake& MacShareIntake::shared() {
  // Never deleted, so its destructor does not run during static destruction.
  static auto* intake = new MacShareIntake();
  return *intake;
}

MacShareIntake::~MacShareIntake() {
  if (waiting_) QObject::disconnect(waiting_);
}

void MacShareIntake::openWhenReady(const MacAppDelegateEnvironment& environment, std::function<void()> followUp) {
  MacWindowPresenter* presenter = &environment.windowPresenter();
  const RootStep step = presenter->step();
  if (isReadyForSharedItems(step)) {
    // The environment is captured by value, so the posted work does not depend on the caller's
    // reference.
    onMain([environment, followUp = std::move(followUp)] { startChat(environment, followUp); });
    return;
  }
  if (step != RootStep::LOADING) {
    environment.showToast("What you shared opens in a new chat once Vorla is set up.", "info");
  }
  // One request waits at a time: a newer one replaces the older along with its followUp.
  if (waiting_) QObject::disconnect(waiting_);
  waiting_ = QObject::connect(presenter, &MacWindowPresenter::stepChanged, presenter,
                              [this, presenter, environment, followUp = std::move(followUp)] {
                                // Steps that are not ready leave the connection in place; the
                                // first ready one ends it before posting, so the chat starts once.
                                if (!waiting_ || !isReadyForSharedItems(presenter->step())) return;
                                QObject::disconnect(waiting_);
                                waiting_ = {};
                                onMain([environment, followUp] { startChat(environment, followUp); });
                              });
}

void MacShareIntake::startChat(const MacAppDelegateEnvironment& environment, std::function<void()> followUp) {
  // Copied out because the read may finish after the environment reference has ended.
  const auto start = environment.startNewChatWithAttachments;
  ShareInbox::collect(environment.containerRoot(), environment.readAttachments,
                      [start, followUp = std::move(followUp)](std::vector<model::PendingAttachment> attachments) {
                        // An inbox that yields nothing starts no chat and skips followUp.
                        if (attachments.empty()) return;
                        start(std::move(attachments));
                        if (followUp) followUp();
                      });
}

}  // namespace vorla::app
