#include "shared/desktop/restoration/home_restoration.hpp"

namespace vorla::desktop {

MacHomeRestoration& MacHomeRestoration::shared() {
  // Never destroyed: pool threads may still report while the process exits.
  static auto* restoration = new MacHomeRestoration();
  return *restoration;
}

void MacHomeRestoration::start(platform::StateStream<sharedviewmodel::ChatUiState> chatModel) {
  std::call_once(once_, [&] {
    restorer_ = std::make_unique<MacHomeRestorer>(std::move(chatModel));
    started_.store(true, std::memory_order_release);
  });
}

void MacHomeRestoration::readingPlaceVisibleIds(const std::vector<std::string>& ids, bool atNewest,
                                                double topOffset) {
  auto* started = restorer();
  if (!started) return;
  started->reading().readingPlaceVisibleIds(started->chatModel().value(), ids, atNewest, topOffset);
}

double MacHomeRestoration::landingOffsetMessageId(const std::string& messageId) {
  auto* started = restorer();
  if (!started) return 0.0;
  return started->reading().landingOffsetMessageId(started->chatModel().value(), messageId);
}

}  // namespace vorla::desktop
