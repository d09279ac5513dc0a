#pragma once
// The connectors screens show the catalogue or one connector's detail: this holds which
// connector, by id (none: the catalogue). No steps, no history.

#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"

namespace vorla::flowcoordinator {

class ConnectorsFlowCoordinator {
 public:
  ConnectorsFlowCoordinator() = default;
  ConnectorsFlowCoordinator(const ConnectorsFlowCoordinator&) = delete;
  ConnectorsFlowCoordinator& operator=(const ConnectorsFlowCoordinator&) = delete;

  platform::StateStream<std::optional<std::string>> selectedId() const { return selectedId_.asStateStream(); }

  // Shows that connector's detail (in place of any other).
  void open(const std::string& id) { selectedId_.set(id); }
  // Back to the catalogue.
  void back() { selectedId_.set(std::nullopt); }

 private:
  platform::MutableStateStream<std::optional<std::string>> selectedId_{std::nullopt};
};

}  // namespace vorla::flowcoordinator
