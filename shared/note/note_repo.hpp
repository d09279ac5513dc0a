#pragma once
// The notes of the signed-in account as the view models read them. Declared here with its
// state; the repository behind it is completed with the notes repository.

#include "platform/async/state_stream.hpp"
#include "shared/note/notes_state.hpp"

namespace vorla::note {

class INoteRepo {
 public:
  virtual ~INoteRepo() = default;
  // Loading until the first read; Ready with the spaces and the notes.
  virtual platform::StateStream<NotesState> state() const = 0;
};

}  // namespace vorla::note
