/*
 * Reduces a runner's turn status to what the conversation list needs, by pure functions without
 * state.
 */
#include "shared/space/thread_turn_state.hpp"

namespace vorla::space {

model::ThreadTurnState threadTurnStateOf(runner::RunnerTurnStatus status) {
  using runner::RunnerTurnStatus;
  // Without a default label, compilers can warn when a new status is not handled here.
  switch (status) {
    case RunnerTurnStatus::GENERATING:
      return model::ThreadTurnState::GENERATING;
    case RunnerTurnStatus::AWAITING_REVIEW:
      return model::ThreadTurnState::AWAITING_REVIEW;
    case RunnerTurnStatus::FAILED:
      return model::ThreadTurnState::FAILED;
    case RunnerTurnStatus::PUBLISHED:
    case RunnerTurnStatus::DENIED:
    case RunnerTurnStatus::CANCELLED:
      return model::ThreadTurnState::ENDED;
  }
  // Reached only by a value outside the cases above, which then counts as ended.
  return model::ThreadTurnState::ENDED;
}

bool isPublishedOrAwaitingReview(runner::RunnerTurnStatus status) {
  return status == runner::RunnerTurnStatus::PUBLISHED || status == runner::RunnerTurnStatus::AWAITING_REVIEW;
}

}  // namespace vorla::space
