#pragma once
// The two colour schemes a window is drawn in.

namespace platform {

enum class ColorScheme { Light = 0, Dark = 1 };

}  // namespace platform
