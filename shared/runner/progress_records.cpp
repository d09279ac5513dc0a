/*
 * Combines a completion's attempt id and final sequence into a cursor; a sequence without an id
 * gives none.
 */
#include "shared/runner/progress_records.hpp"

namespace vorla::runner {

std::optional<RunnerProgressCursor> RunnerProgressCompletion::cursor() const {
  if (!attemptId) return std::nullopt;
  if (!finalSequence) throw platform::IllegalArgumentError("Required value was null.");
  return RunnerProgressCursor{*attemptId, *finalSequence};
}

}  // namespace vorla::runner
