/*
 * Implements copying, comparing and printing of event rows.
 */
#include "shared/model/dto/conversation_rows.hpp"

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "platform/json/member_order.hpp"

namespace vorla::model::dto {

EventRow EventRow::copy(std::string newType, codec::Json newPayload) const {
  // Filled by position, so the order must match EventRow's declaration; most members are strings,
  // and a swap would still compile.
  return EventRow{id, messageId, std::move(newType), std::move(newPayload), createdAt};
}

bool EventRow::operator==(const EventRow& other) const {
  if (id != other.id || messageId != other.messageId || type != other.type || createdAt != other.createdAt) {
    return false;
  }
  // Reached once the strings match; {"a":1,"b":2} equals {"b":2,"a":1}.
  return platform::equalIgnoringMemberOrder(payload, other.payload);
}

std::string EventRow::toText() const {
  return fmt::format("EventRow(id={}, messageId={}, type={}, payload={}, createdAt={})", id, messageId, type,
                     platform::toJsonText(payload), createdAt);
}

}  // namespace vorla::model::dto
