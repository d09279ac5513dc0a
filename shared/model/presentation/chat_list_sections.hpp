#pragma once
// The chat list in sections: pinned chats first, then by the local calendar day of their last
// activity ("Today", "Yesterday", the weekdays of the past days, "Last week", "Earlier").

#include <boost/describe.hpp>

#include <concepts>
#include <string>
#include <vector>

#include "platform/core/shared_vector.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::model {

enum class ChatListSectionKind {
  PINNED,
  TODAY,
  YESTERDAY,
  MONDAY,
  TUESDAY,
  WEDNESDAY,
  THURSDAY,
  FRIDAY,
  SATURDAY,
  SUNDAY,
  LAST_WEEK,
  EARLIER,
};
BOOST_DESCRIBE_ENUM(ChatListSectionKind, PINNED, TODAY, YESTERDAY, MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY,
                    SATURDAY, SUNDAY, LAST_WEEK, EARLIER)

struct ChatListSection {
  ChatListSectionKind kind = ChatListSectionKind::EARLIER;
  std::string title;
  std::vector<ChatListItem> chats;  // never empty

  bool operator==(const ChatListSection&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatListSection, (), (kind, title, chats))

// Pinned chats (any pinnedAt) in one "Pinned" section, most recent first (stable); every other
// chat in the section of its last activity's local date in `zone` as seen from `now`: 0 or a
// later day "Today", 1 day back "Yesterday", 2 to 6 its weekday, 7 to 13 "Last week", else (and
// for lastActivityAt 0) "Earlier". Sections and chats keep the input's order; nothing is sorted
// but the pinned chats.
std::vector<ChatListSection> groupChatsByRecency(const std::vector<ChatListItem>& chats, platform::Instant now,
                                                 const platform::TimeZone& zone);

// Against the system clock and the current zone, read at this call.
std::vector<ChatListSection> groupChatsByRecency(const std::vector<ChatListItem>& chats);

// A shared page alike (a template only so that a braced list still means a vector).
using SharedChatList = platform::SharedVector<ChatListItem>;
template <std::same_as<SharedChatList> Page>
std::vector<ChatListSection> groupChatsByRecency(const Page& chats, platform::Instant now,
                                                 const platform::TimeZone& zone);
template <std::same_as<SharedChatList> Page>
std::vector<ChatListSection> groupChatsByRecency(const Page& chats);

}  // namespace vorla::model
