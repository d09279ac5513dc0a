#pragma once
// Haptic feedback: what a view asks to be felt. Desktops here have no haptic hardware, so the
// process plays through NoHapticPlayer unless something else is installed (tests install a
// recorder). QML plays through the PlatformUI singleton Haptics.

#include <memory>

namespace platform {

enum class HapticNotification { Success, Warning, Error };
enum class HapticImpactFlexibility { Solid, Soft, Rigid };

class IHapticPlayer {
 public:
  virtual ~IHapticPlayer() = default;
  virtual void playNotification(HapticNotification kind) = 0;
  // `intensity` from 0 to 1.
  virtual void playImpact(HapticImpactFlexibility flexibility, double intensity) = 0;
  // The tick of a changed selection.
  virtual void playSelection() = 0;
};

// Plays nothing.
class NoHapticPlayer final : public IHapticPlayer {
 public:
  void playNotification(HapticNotification) override {}
  void playImpact(HapticImpactFlexibility, double) override {}
  void playSelection() override {}
};

// The process's player. Main thread.
IHapticPlayer& hapticPlayer();
// Installs `player` as the process's; null goes back to NoHapticPlayer.
void installHapticPlayer(std::shared_ptr<IHapticPlayer> player);

}  // namespace platform
