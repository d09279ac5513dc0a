/*
 * Keeps two records of where a conversation is being read: the latest place, and a landing place
 * that a restore leaves for the chat screen. A restore sets both through land, while list reports
 * replace only the latest place, so scrolling cannot use up a pending landing. The first request
 * for an offset takes the landing place away, whatever message it asks for.
 */
#include "shared/desktop/restoration/reading_place.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vorla::desktop {
std::string withoutHumanPrefix(std::string_view id) {
  static constexpr std::string_view kHuman = "human-";
  std::string out(id);
  for (auto at = out.find(kHuman); at != std::string::npos; at = out.find(kHuman, at)) out.erase(at, kHuman.size());
  return out;
}

std::string MacReadingPlace::toString() const {
  std::ostringstream text;
  text.precision(17);
  text << "MacReadingPlace(conversationId=" << conversationId << ", messageId=" << messageId.value_or("null")
       << ", offset=" << offset;
  // The stream prints 12.0 as "12", so a whole number gets its ".0" back; infinity equals its own
  // floor, and the finite check keeps it out.
  if (std::isfinite(offset) && offset == std::floor(offset)) text << ".0";
  text << ")";
  return text.str();
}

MacReading::MacReading() : place_(std::nullopt) {}

std::optional<MacReadingPlace> MacReading::landing() const {
  const auto held = landing_.load();
  return held ? std::optional<MacReadingPlace>(*held) : std::nullopt;
}

void MacReading::land(const MacReadingPlace& place) {
  place_.set(place);
  // A place at the newest message stores null, which also drops an older landing not yet claimed.
  landing_.store(place.messageId ? std::make_shared<const MacReadingPlace>(place) : nullptr);
}

void MacReading::readingPlaceVisibleIds(const sharedviewmodel::ChatUiState& chat, const std::vector<std::string>& ids,
                                        bool atNewest, double topOffset) {
  if (!chat.rest().conversationId) return;
  if (chat.rest().messages.empty() || chat.rest().isLoadingInitialHistory) return;
  if (chat.rest().targetMessageId) {
    const std::string target = withoutHumanPrefix(*chat.rest().targetMessageId);
    const bool loaded = std::any_of(chat.rest().messages.begin(), chat.rest().messages.end(),
                                    [&](const model::ChatMessage& m) { return withoutHumanPrefix(m.id) == target; });
    if (loaded) return;
  }
  if (atNewest) {
    place_.set(MacReadingPlace{*chat.rest().conversationId, std::nullopt, 0.0});
    return;
  }
  // The offset was measured for the first id only. With ids x, m2, offset 40 and x not loaded, the
  // place becomes m2 at 0.0.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool isLoaded = std::any_of(chat.rest().messages.begin(), chat.rest().messages.end(),
                                      [&](const model::ChatMessage& m) { return m.id == ids[i]; });
    if (!isLoaded) continue;
    // A NaN offset fails the comparison and gives 0.0.
    const double offset = i == 0 && topOffset >= 0 ? topOffset : 0.0;
    place_.set(MacReadingPlace{*chat.rest().conversationId, ids[i], offset});
    return;
  }
}

double MacReading::landingOffsetMessageId(const sharedviewmodel::ChatUiState& chat, const std::string& messageId) {
  // The restore may set the landing place off the main thread: claim it in one exchange.
  const auto landing = landing_.exchange(nullptr);
  if (landing && chat.rest().conversationId == landing->conversationId && landing->messageId == messageId) {
    return landing->offset;
  }
  return 0.0;
}

}  // namespace vorla::desktop
