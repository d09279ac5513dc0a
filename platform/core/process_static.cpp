#include "platform/core/process_static.hpp"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool (*)()> installedEnd{nullptr};

}  // namespace

void setBackgroundWorkEnd(bool (*end)()) { installedEnd.store(end); }

bool backgroundWorkEndedAtExit() {
  // Asked by the first ProcessStatic destroyed at exit; every later one gets the same answer.
  static const bool ended = [] {
    auto* end = installedEnd.load();
    return end == nullptr || end();
  }();
  return ended;
}

}  // namespace platform
