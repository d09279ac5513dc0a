#pragma once
// The list's scroll actions for tests: each scroll asked for, in order, as text ("latest",
// "latestEdge", "top:<id>", "top-now:<id>", "offset:<y>", "topEdge"), and a state on a manual
// main loop and a virtual clock.

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/keys/chat_message_list_scroll_state.hpp"

namespace vorla::app::testing {

class RecordingScrollActions : public ChatMessageScrollActions {
 public:
  void scrollToLatestInstantly() override { scrolls.push_back("latest"); }
  void scrollToLatestEdge() override { scrolls.push_back("latestEdge"); }
  void scrollMessageToTopAnimated(const std::string& id) override { scrolls.push_back("top:" + id); }
  void scrollMessageToTopInstantly(const std::string& id) override { scrolls.push_back("top-now:" + id); }
  void scrollToOffsetInstantly(double y) override {
    std::ostringstream text;
    text << "offset:" << y;
    scrolls.push_back(text.str());
  }
  void scrollToTopEdge() override { scrolls.push_back("topEdge"); }
  // The scrolls since the last call.
  std::vector<std::string> take() { return std::exchange(scrolls, {}); }

  std::vector<std::string> scrolls;
};

// A scroll view `container` tall at `offset` over `content`, with the insets.
inline platform::ScrollGeometry scrollGeometry(double offset, double content, double container = 600,
                                               double topInset = 16, double bottomInset = 0) {
  return {offset, content, topInset, bottomInset, container, container, 800, offset, offset + container};
}

struct ScrollStateHarness {
  std::shared_ptr<platform::ManualDispatcher> main = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<ChatMessageListScrollState> state =
      std::make_shared<ChatMessageListScrollState>(platform::MainTaskContext{main, clock});
  std::shared_ptr<RecordingScrollActions> actions = std::make_shared<RecordingScrollActions>();

  // One turn of the main loop: what is queued now runs (not what it queues).
  void yield() {
    for (auto n = main->pending(); n > 0; --n) main->runOne();
  }
  // Advances the clock a millisecond at a time, running what wakes up at each step (so a
  // sleep started by a woken task counts from its own wake-up).
  void advance(std::chrono::milliseconds by) {
    main->drain();
    for (auto step = by.count(); step > 0; --step) {
      clock->advanceBy(std::chrono::milliseconds(1));
      main->drain();
    }
  }
};

}  // namespace vorla::app::testing
