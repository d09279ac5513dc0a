/*
 * Keeps one shared player that is never null, so hapticPlayer() can dereference it unchecked.
 */
#include "platform/qt/haptics.hpp"

namespace platform {
namespace {

std::shared_ptr<IHapticPlayer>& installed() {
  static std::shared_ptr<IHapticPlayer> player = std::make_shared<NoHapticPlayer>();
  return player;
}

}  // namespace

IHapticPlayer& hapticPlayer() { return *installed(); }

// References from hapticPlayer() may dangle once the old player is released here.
void installHapticPlayer(std::shared_ptr<IHapticPlayer> player) {
  installed() = player ? std::move(player) : std::make_shared<NoHapticPlayer>();
}

}  // namespace platform
