/*
 * Keeps a growing list of activities: begin appends a record under a new token, and end marks that
 * record without removing it.
 */
#include "platform/presence/process_activities.hpp"

namespace platform {

std::uint64_t ProcessActivities::begin(std::uint64_t options, const std::string& reason) {
  const auto token = next_++;
  records_.push_back(Record{token, options, reason});
  return token;
}

void ProcessActivities::end(std::uint64_t token) {
  for (auto& record : records_) {
    if (record.token == token) record.ended = true;
  }
}

}  // namespace platform
