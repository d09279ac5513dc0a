/*
 * Sorts chats into titled sections for display. The public overloads, for plain vectors and shared
 * pages, all lead to one template that collects the pinned chats first and then gives each other
 * chat a section by its local date. The overloads without a time read the clock and zone once and
 * use them for the whole list.
 */
#include "shared/model/presentation/chat_list_sections.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/time/local_date_time.hpp"

namespace vorla::model {

namespace {

struct Descriptor {
  ChatListSectionKind kind;
  const char* title;
};

// Looked up by weekday number minus 1, so the entries must run from Monday to Sunday.
constexpr std::array<Descriptor, 7> kWeekdays = {{
    {ChatListSectionKind::MONDAY, "Monday"},
    {ChatListSectionKind::TUESDAY, "Tuesday"},
    {ChatListSectionKind::WEDNESDAY, "Wednesday"},
    {ChatListSectionKind::THURSDAY, "Thursday"},
    {ChatListSectionKind::FRIDAY, "Friday"},
    {ChatListSectionKind::SATURDAY, "Saturday"},
    {ChatListSectionKind::SUNDAY, "Sunday"},
}};

// Counts calendar days in the zone, not spans of 24 hours: activity at 23:50 seen at 00:10 is
// already one day back.
Descriptor descriptorOf(const ChatListItem& chat, std::int64_t today, const platform::TimeZone& zone) {
  if (chat.lastActivityAt == 0) return {ChatListSectionKind::EARLIER, "Earlier"};
  auto local = platform::localDateTime(platform::Instant{platform::Millis{chat.lastActivityAt}}, zone);
  std::int64_t days = today - local.epochDay();
  // A negative difference, from activity dated after today, also lands here.
  if (days <= 0) return {ChatListSectionKind::TODAY, "Today"};
  if (days == 1) return {ChatListSectionKind::YESTERDAY, "Yesterday"};
  // Seen on a Wednesday, 2 days back is Monday (entry 0) and 6 days back is Thursday (entry 3).
  // Day 7 would repeat today's own weekday name, so weekday titles stop before it.
  if (days <= 6) return kWeekdays[static_cast<int>(local.dayOfWeek) - 1];
  if (days <= 13) return {ChatListSectionKind::LAST_WEEK, "Last week"};
  return {ChatListSectionKind::EARLIER, "Earlier"};
}

template <class List>
std::vector<ChatListSection> grouped(const List& chats, platform::Instant now, const platform::TimeZone& zone) {
  std::vector<ChatListSection> sections;

  std::vector<ChatListItem> pinned;
  for (const auto& chat : chats) {
    if (chat.pinnedAt) pinned.push_back(chat);
  }
  std::stable_sort(pinned.begin(), pinned.end(),
                   [](const ChatListItem& a, const ChatListItem& b) { return a.lastActivityAt > b.lastActivityAt; });
  if (!pinned.empty()) sections.push_back(ChatListSection{ChatListSectionKind::PINNED, "Pinned", std::move(pinned)});

  std::int64_t today = platform::localDateTime(now, zone).epochDay();
  // The first position behind the pinned section: 1 when there is one, else 0. An index stays
  // valid when push_back moves the sections, which an iterator might not.
  std::size_t firstGroup = sections.size();
  for (const auto& chat : chats) {
    if (chat.pinnedAt) continue;
    Descriptor descriptor = descriptorOf(chat, today, zone);
    auto group = std::find_if(sections.begin() + static_cast<std::ptrdiff_t>(firstGroup), sections.end(),
                              [&](const ChatListSection& section) { return section.kind == descriptor.kind; });
    // A section is created only together with its first chat, so none is empty and their order
    // follows the input.
    if (group == sections.end()) {
      sections.push_back(ChatListSection{descriptor.kind, descriptor.title, {chat}});
    } else {
      group->chats.push_back(chat);
    }
  }
  return sections;
}

}  // namespace

std::vector<ChatListSection> groupChatsByRecency(const std::vector<ChatListItem>& chats, platform::Instant now,
                                                 const platform::TimeZone& zone) {
  return grouped(chats, now, zone);
}

template <std::same_as<SharedChatList> Page>
std::vector<ChatListSection> groupChatsByRecency(const Page& chats, platform::Instant now,
                                                 const platform::TimeZone& zone) {
  return grouped(chats, now, zone);
}
// The template's body is visible only in this source file, so it is instantiated here for other
// files to link against.
template std::vector<ChatListSection> groupChatsByRecency(const SharedChatList&, platform::Instant,
                                                          const platform::TimeZone&);

std::vector<ChatListSection> groupChatsByRecency(const std::vector<ChatListItem>& chats) {
  return grouped(chats, platform::systemWallClock().now(), platform::currentTimeZone());
}

template <std::same_as<SharedChatList> Page>
std::vector<ChatListSection> groupChatsByRecency(const Page& chats) {
  return grouped(chats, platform::systemWallClock().now(), platform::currentTimeZone());
}
template std::vector<ChatListSection> groupChatsByRecency(const SharedChatList&);

}  // namespace vorla::model
