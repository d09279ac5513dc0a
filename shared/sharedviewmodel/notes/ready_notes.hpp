#pragma once
// The loaded side of a notes state.

#include <variant>

#include "shared/note/notes_state.hpp"

namespace vorla::sharedviewmodel {

// The loaded notes of `state`; null while the notes are not ready.
inline const note::notes_state::Ready* readyOf(const note::NotesState& state) {
  return std::get_if<note::notes_state::Ready>(&state);
}

}  // namespace vorla::sharedviewmodel
