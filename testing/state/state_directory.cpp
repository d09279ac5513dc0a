#include "testing/state/state_directory.hpp"

#include <fstream>
#include <sstream>

#include "platform/core/atomic_file.hpp"
#include "platform/core/private_directory.hpp"

namespace vorla::localservices {

using Json = nlohmann::ordered_json;

StateDirectory::StateDirectory(std::filesystem::path path) : path_(std::move(path)) {
  try {
    platform::ensurePrivateDirectory(path_);
  } catch (const std::exception& e) {
    throw StateFileError(e.what());
  }
}

std::optional<Json> StateDirectory::read(const std::string& name) const {
  const auto target = file(name);
  std::error_code error;
  if (!std::filesystem::exists(target, error)) {
    // A file that is not there gives false without an error and counts as a first run. With an
    // error the answer is unknown, and starting empty could later overwrite a good file.
    if (error) throw StateFileError(target.string() + " cannot be read: " + error.message());
    return std::nullopt;
  }
  std::ifstream in(target, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw StateFileError(target.string() + " cannot be read");
  Json document = Json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) throw StateFileError(target.string() + " is damaged (not JSON)");
  auto format = document.find("format");
  if (format == document.end() || !format->is_number_integer() || format->get<int>() != kFormat)
    throw StateFileError(target.string() + " has another format version");
  auto state = document.find("state");
  if (state == document.end()) throw StateFileError(target.string() + " is damaged (no state)");
  return *state;
}

void StateDirectory::write(const std::string& name, const Json& state) const {
  Json document = Json::object();
  document["format"] = kFormat;
  document["state"] = state;
  platform::writeFileAtomically(file(name), document.dump(2) + "\n", 0600);
}

StateKeeper::StateKeeper(const StateDirectory& directory, Report report)
    : directory_(directory), report_(std::move(report)) {}

// Ends the thread without saving; the final save is made by `stop`, after which the thread is no
// longer joinable and this join is skipped.
StateKeeper::~StateKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StateKeeper::keep(const std::string& name, SavedState& state) {
  std::optional<Json> saved = directory_.read(name);
  std::string written;
  if (saved) {
    try {
      state.loadState(*saved);
    } catch (const std::exception& e) {
      throw StateFileError(directory_.file(name).string() + " is damaged: " + e.what());
    }
    // The same compact form `saveAll` compares, so a state that loads and saves back unchanged is
    // not rewritten. Without a file this stays empty, which no dump equals, so the first pass
    // creates the file.
    written = saved->dump();
  }
  std::lock_guard lock(saving_);
  kept_.push_back(Kept{name, &state, std::move(written)});
}

void StateKeeper::start() {
  thread_ = std::thread([this] { run(); });
}

void StateKeeper::changed() {
  {
    std::lock_guard lock(mutex_);
    dirty_ = true;
  }
  wake_.notify_all();
}

bool StateKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  return saveAll();
}

void StateKeeper::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return dirty_ || stopping_; });
    if (stopping_) return;
    // Cleared before the save and with the lock released during it: a change that arrives
    // meanwhile sets the flag again and gets another pass.
    dirty_ = false;
    lock.unlock();
    saveAll();
    lock.lock();
  }
}

bool StateKeeper::saveAll() {
  std::lock_guard lock(saving_);
  bool all = true;
  for (auto& kept : kept_) {
    // The stand-in copies its state under its own lock; the file is written outside it.
    const Json state = kept.state->saveState();
    std::string text = state.dump();
    if (text == kept.written) continue;
    try {
      directory_.write(kept.name, state);
      // Updated only after the write succeeded, so a failed state still differs and is tried again
      // on the next pass.
      kept.written = std::move(text);
      kept.failed = false;
    } catch (const std::exception& e) {
      all = false;
      if (!kept.failed && report_) report_(directory_.file(kept.name).string() + " was not saved: " + e.what());
      kept.failed = true;
    }
  }
  return all;
}

}  // namespace vorla::localservices
