#pragma once
// What a stand-in keeps across runs of the local services program: its state as one JSON
// value, written to and read from the program's state directory by `StateDirectory`.
//
// `saveState` copies the state under the stand-in's own lock and returns; the caller writes
// the file outside it, so saving never stalls a request. `loadState` replaces the state with
// what an earlier `saveState` gave and throws std::runtime_error when the value is not one.

#include <nlohmann/json.hpp>

namespace vorla::localservices {

class SavedState {
 public:
  virtual ~SavedState() = default;
  virtual nlohmann::ordered_json saveState() const = 0;
  virtual void loadState(const nlohmann::ordered_json& state) = 0;
};

}  // namespace vorla::localservices
