#pragma once
// The desktop's appearance as the environment's defaults.

#include "platform/qt/desktop_appearance.hpp"

namespace platform {

// Makes `appearance`'s colour scheme and reduce-motion setting the environment's defaults
// (EnvironmentValues::setDefault), now and on every change while `appearance` lives.
void followDesktopAppearance(DesktopAppearance& appearance);

}  // namespace platform
