#pragma once
// Where the notes repository keeps its last good state on the device, to show it before the
// first read of a new session.

#include <optional>

#include "shared/note/notes_state.hpp"

namespace vorla::note {

class INoteSnapshots {
 public:
  virtual ~INoteSnapshots() = default;
  // Blocks. Stores the state.
  virtual void keep(const notes_state::Ready& ready) = 0;
  // Blocks. The stored state of the account that is ready now, or none.
  virtual std::optional<notes_state::Ready> kept() = 0;
};

}  // namespace vorla::note
