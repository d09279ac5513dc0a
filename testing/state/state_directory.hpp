#pragma once
// The local services program's state directory: private to the user (0700), one JSON file per
// stand-in (0600, replaced atomically), each {"format": 1, "state": ...}.
//
// `StateKeeper` saves the stand-ins registered with it: after each change it is told of
// (`changed`), on a thread of its own, writing only files whose state differs from what it
// last wrote, and once more at `stop`. A failed write is reported once and retried at the
// next change.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

// A state file that cannot be used: damaged, of another format version, or unreadable. The
// message names the file.
class StateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StateDirectory {
 public:
  static constexpr int kFormat = 1;

  // Makes the directory (its parent must exist) or checks an existing one is private to this
  // user; throws StateFileError otherwise.
  explicit StateDirectory(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / (name + ".json"); }

  // The state saved under `name`, none when there is no such file; StateFileError when the
  // file cannot be read, is not JSON or has another format.
  std::optional<nlohmann::ordered_json> read(const std::string& name) const;
  // Writes the state under `name` (0600, atomically). Throws the platform's IoError.
  void write(const std::string& name, const nlohmann::ordered_json& state) const;

 private:
  std::filesystem::path path_;
};

class StateKeeper {
 public:
  using Report = std::function<void(const std::string& message)>;

  StateKeeper(const StateDirectory& directory, Report report);
  ~StateKeeper();
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  // Reads `name` into `state` now (StateFileError or the stand-in's own error, naming the
  // file, when it does not load) and saves it from now on.
  void keep(const std::string& name, SavedState& state);
  // Starts the saving thread.
  void start();
  // Something changed: the thread saves soon.
  void changed();
  // Stops the thread and saves everything once more; true when every file was written.
  bool stop();

 private:
  struct Kept {
    std::string name;
    SavedState* state;
    std::string written;
    bool failed = false;
  };

  bool saveAll();
  void run();

  const StateDirectory& directory_;
  Report report_;
  std::mutex saving_;  // one save at a time
  std::vector<Kept> kept_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool dirty_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorla::localservices
