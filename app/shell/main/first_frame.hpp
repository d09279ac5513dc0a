#pragma once
// Work the first window does not draw, put off until that window has shown its first frame.

#include <chrono>
#include <functional>

class QQuickWindow;

namespace vorla::app {

// How long a window that shows no frame (never exposed) holds the work back.
inline constexpr std::chrono::milliseconds kFirstFrameBound{2000};

// Runs `task` once on the main thread: right after `window` swaps its first frame, or once
// `bound` has passed without one, or at once when there is no window. Main thread.
void afterFirstFrame(QQuickWindow* window, std::function<void()> task,
                     std::chrono::milliseconds bound = kFirstFrameBound);

}  // namespace vorla::app
