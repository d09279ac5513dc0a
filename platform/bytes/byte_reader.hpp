#pragma once
// A bounds-checked read cursor over bytes owned elsewhere, shared by every binary format.
//
// Every read names how many bytes it takes and checks them before touching memory: a read
// past the end fails at that read, never reads out of range. By default a short read throws
// ByteFormatError; a format that names its own error for truncated input installs a
// short-read handler (or a message) when it creates the reader, and every read through that
// reader and the sub-readers it hands out (length-prefixed contents) fails with it. A
// handler must throw; if it returns, the read throws ByteFormatError anyway.
//
// The viewed bytes must outlive the reader and every view it returns.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace platform {

// What a failed read asked for, for messages.
struct ShortRead {
  std::size_t needed;     // bytes the read needed
  std::size_t remaining;  // bytes that were left
  std::size_t offset;     // position of the read from the start of the outermost reader
};

using ShortReadHandler = std::function<void(const ShortRead&)>;

class ByteReader {
 public:
  explicit ByteReader(ByteView data) noexcept : data_(data) {}
  // Short reads throw ByteFormatError with `shortReadMessage`.
  ByteReader(ByteView data, std::string shortReadMessage);
  // Short reads call `onShortRead`, which throws the format's own error.
  ByteReader(ByteView data, ShortReadHandler onShortRead);
  // A reader only views its bytes: reading a temporary would read freed memory.
  explicit ByteReader(Bytes&&) = delete;
  ByteReader(Bytes&&, std::string) = delete;
  ByteReader(Bytes&&, ShortReadHandler) = delete;

  std::size_t remaining() const noexcept { return data_.size() - position_; }
  bool empty() const noexcept { return remaining() == 0; }
  bool canRead(std::size_t count) const noexcept { return count <= remaining(); }
  // Bytes consumed so far, counted from the start of the outermost reader.
  std::size_t offset() const noexcept { return base_ + position_; }
  // The unread bytes, without consuming them.
  ByteView rest() const noexcept { return data_.subspan(position_); }
  // Looks at the next byte without consuming it; absent at the end.
  std::optional<std::uint8_t> peekU8() const noexcept;

  std::uint8_t readU8();
  std::uint16_t readU16Be();
  std::uint16_t readU16Le();
  std::uint32_t readU32Be();
  std::uint32_t readU32Le();
  std::uint64_t readU64Be();
  std::uint64_t readU64Le();

  // The next `count` bytes, viewed in place.
  ByteView readBytes(std::size_t count);
  // The next `count` bytes, copied.
  Bytes readBytesCopy(std::size_t count);
  // Everything left, viewed in place; the reader is empty afterwards.
  ByteView readRest() noexcept;
  void skip(std::size_t count);

  // A length prefix of 1, 2 or 4 bytes, then that many bytes: returns a reader over the
  // contents (with this reader's short-read handling) and moves past them. A failed read
  // leaves this reader where it was.
  ByteReader readU8Prefixed();
  ByteReader readU16Prefixed(std::endian order = std::endian::big);
  ByteReader readU32Prefixed(std::endian order = std::endian::big);

 private:
  ByteReader(ByteView data, std::size_t base, std::shared_ptr<const ShortReadHandler> handler) noexcept
      : data_(data), base_(base), handler_(std::move(handler)) {}

  // Checks that `count` bytes are left and consumes them; throws on a short read.
  const std::uint8_t* take(std::size_t count);
  [[noreturn]] void failShort(std::size_t needed) const;
  ByteReader readPrefixed(std::size_t prefixSize, std::endian order);

  template <class T>
  T readBig();
  template <class T>
  T readLittle();

  ByteView data_;
  std::size_t position_ = 0;
  std::size_t base_ = 0;
  std::shared_ptr<const ShortReadHandler> handler_;
};

}  // namespace platform
