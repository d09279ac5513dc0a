/*
 * Reads integers, views and sub-readers from a byte view by advancing one position. Reads that can
 * fail check their count before moving past the data, and failures meet in failShort, which calls
 * the handler that a reader shares with its sub-readers and then throws if the handler has not.
 */
#include "platform/bytes/byte_reader.hpp"

#include <fmt/format.h>

namespace platform {

ByteReader::ByteReader(ByteView data, std::string shortReadMessage)
    : ByteReader(data, ShortReadHandler([message = std::move(shortReadMessage)](const ShortRead&) {
                   throw ByteFormatError(message);
                 })) {}

// An empty function is stored as a null pointer, so failShort goes straight to the default error
// instead of calling it. Shared ownership lets a sub-reader outlive its parent and keep the
// handler.
ByteReader::ByteReader(ByteView data, ShortReadHandler onShortRead)
    : data_(data),
      handler_(onShortRead ? std::make_shared<const ShortReadHandler>(std::move(onShortRead)) : nullptr) {}

std::optional<std::uint8_t> ByteReader::peekU8() const noexcept {
  if (empty()) return std::nullopt;
  return data_[position_];
}

const std::uint8_t* ByteReader::take(std::size_t count) {
  // Comparing with what is left, rather than adding to position_, keeps a huge count such as
  // SIZE_MAX from wrapping past the check.
  if (count > remaining()) failShort(count);
  const std::uint8_t* start = data_.data() + position_;
  position_ += count;
  return start;
}

void ByteReader::failShort(std::size_t needed) const {
  const ShortRead shortRead{needed, remaining(), offset()};
  if (handler_) (*handler_)(shortRead);
  throw ByteFormatError(fmt::format("Unexpected end of data at offset {}: needed {} bytes, {} left",
                                    shortRead.offset, shortRead.needed, shortRead.remaining));
}

// Shifts earlier bytes up and puts the next one below: 02 03 gives 0x02, then 0x0203. One take for
// the whole width means a short integer consumes nothing.
template <class T>
T ByteReader::readBig() {
  const std::uint8_t* p = take(sizeof(T));
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

template <class T>
T ByteReader::readLittle() {
  const std::uint8_t* p = take(sizeof(T));
  T value = 0;
  // Starts at the last byte, the most significant: 03 02 gives 0x0203. Testing before the
  // decrement ends the loop after index 0 without using a wrapped index.
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

std::uint8_t ByteReader::readU8() { return *take(1); }
std::uint16_t ByteReader::readU16Be() { return readBig<std::uint16_t>(); }
std::uint16_t ByteReader::readU16Le() { return readLittle<std::uint16_t>(); }
std::uint32_t ByteReader::readU32Be() { return readBig<std::uint32_t>(); }
std::uint32_t ByteReader::readU32Le() { return readLittle<std::uint32_t>(); }
std::uint64_t ByteReader::readU64Be() { return readBig<std::uint64_t>(); }
std::uint64_t ByteReader::readU64Le() { return readLittle<std::uint64_t>(); }

ByteView ByteReader::readBytes(std::size_t count) {
  const std::size_t start = position_;
  take(count);
  return data_.subspan(start, count);
}

Bytes ByteReader::readBytesCopy(std::size_t count) {
  const ByteView view = readBytes(count);
  return Bytes(view.begin(), view.end());
}

ByteView ByteReader::readRest() noexcept {
  const ByteView view = rest();
  position_ = data_.size();
  return view;
}

void ByteReader::skip(std::size_t count) { take(count); }

ByteReader ByteReader::readPrefixed(std::size_t prefixSize, std::endian order) {
  const std::size_t start = position_;
  std::size_t length = 0;
  switch (prefixSize) {
    case 1:
      length = readU8();
      break;
    case 2:
      length = order == std::endian::big ? readU16Be() : readU16Le();
      break;
    // The callers pass 1, 2 or 4, so this branch is the 4-byte prefix.
    default:
      length = order == std::endian::big ? readU32Be() : readU32Le();
      break;
  }
  if (length > remaining()) {
    // Report (and leave the reader at) the whole prefixed item, not half of it.
    position_ = start;
    failShort(prefixSize + length);
  }
  const std::size_t contentStart = position_;
  position_ += length;
  // The sub-reader's view ends with its contents, so it cannot run into the following item. Adding
  // contentStart to base_ keeps its offsets counted from the outermost reader.
  return ByteReader(data_.subspan(contentStart, length), base_ + contentStart, handler_);
}

ByteReader ByteReader::readU8Prefixed() { return readPrefixed(1, std::endian::big); }
ByteReader ByteReader::readU16Prefixed(std::endian order) { return readPrefixed(2, order); }
ByteReader ByteReader::readU32Prefixed(std::endian order) { return readPrefixed(4, order); }

}  // namespace platform
