#pragma once
// The image formats Qt reads. A program may hold back the plugins of most of them for a while
// (the application does from its first window's start until that window's first frame, so that
// its first picture loads no image plugin it does not draw with). An image read in that time in
// a format held back would fail, and nothing would read it again: whatever reads images that may
// need a plugin reads them through `readWithEveryImageFormat` (or `decodeImage`), which gives
// every format back when a read fails while some are held back, and reads once more. What
// cannot read through it (Qt Quick's own `Image` item) waits for `whenImageFormatsBack`.

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>

namespace platform {

// From now until they are brought back, some image formats are held back; `bringBack` gives
// them back (once, on the thread that first asks). Main thread.
void holdBackImageFormats(std::function<void()> bringBack);

// Whether some image formats are held back now. Any thread.
bool imageFormatsHeldBack();

// Gives every held-back image format back, returning once Qt reads them all (a call on another
// thread meanwhile waits for it); nothing when none are held back. Any thread.
void bringBackImageFormats();

// Calls `back` once no image format is held back: at once when none is, else on the thread
// that gives them back, right after they are. Any thread.
void whenImageFormatsBack(std::function<void()> back);

namespace detail {
inline bool readFailed(const QImage& image) { return image.isNull(); }
template <class T>
bool readFailed(const std::optional<T>& read) {
  return !read.has_value();
}
}  // namespace detail

// What `read` gives (a QImage, null when it failed, or an optional, empty when it failed). A
// read that fails while image formats are held back (held back when it began or when it ended)
// brings them back and runs once more. Any thread.
template <class Read>
auto readWithEveryImageFormat(Read&& read) -> decltype(read()) {
  const bool heldBack = imageFormatsHeldBack();
  auto result = read();
  if (detail::readFailed(result) && (heldBack || imageFormatsHeldBack())) {
    bringBackImageFormats();
    result = read();
  }
  return result;
}

// The image in `bytes` (of `format`, else as the bytes say), null when none is readable. Any thread.
QImage decodeImage(const QByteArray& bytes, const char* format = nullptr);

}  // namespace platform
