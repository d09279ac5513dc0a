#include "platform/qt/image_formats.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct HeldBack {
  std::mutex mutex;
  std::function<void()> bringBack;  // set while held back and not yet asked for
  std::atomic<bool> held{false};    // until the formats are back
  std::vector<std::function<void()>> waiting;  // for the formats, while held back
};

// Never destroyed: a worker may still read an image while the process ends.
HeldBack& heldBack() {
  static auto* state = new HeldBack;
  return *state;
}

}  // namespace

void holdBackImageFormats(std::function<void()> bringBack) {
  HeldBack& state = heldBack();
  std::lock_guard lock(state.mutex);
  state.bringBack = std::move(bringBack);
  state.held.store(static_cast<bool>(state.bringBack), std::memory_order_release);
}

bool imageFormatsHeldBack() { return heldBack().held.load(std::memory_order_acquire); }

void bringBackImageFormats() {
  HeldBack& state = heldBack();
  if (!state.held.load(std::memory_order_acquire)) return;
  std::vector<std::function<void()>> waiting;
  {
    // Held while they come back: a read on another thread that asks meanwhile waits, and reads
    // again only once they are all back.
    std::lock_guard lock(state.mutex);
    struct Back {
      HeldBack& state;
      std::vector<std::function<void()>>& waiting;
      ~Back() {
        state.held.store(false, std::memory_order_release);
        waiting = std::exchange(state.waiting, {});
      }
    } back{state, waiting};
    if (auto bringBack = std::exchange(state.bringBack, {})) bringBack();
  }
  for (auto& call : waiting) call();
}

void whenImageFormatsBack(std::function<void()> back) {
  HeldBack& state = heldBack();
  {
    std::lock_guard lock(state.mutex);
    if (state.held.load(std::memory_order_acquire)) {
      state.waiting.push_back(std::move(back));
      return;
    }
  }
  back();
}

QImage decodeImage(const QByteArray& bytes, const char* format) {
  return readWithEveryImageFormat([&] { return QImage::fromData(bytes, format); });
}

}  // namespace platform
