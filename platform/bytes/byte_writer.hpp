#pragma once
// A growable byte writer, the counterpart of ByteReader, shared by every binary format.
//
// Length-prefixed items are written either from bytes at hand or by a callback that writes
// the contents into this writer; the prefix is filled in afterwards. A length that does not
// fit its prefix throws IllegalArgumentError and leaves the writer as it was. Bytes passed in
// must not view this writer's own buffer (a write may move it).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/bytes/bytes.hpp"

namespace platform {

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::size_t reserve) { bytes_.reserve(reserve); }

  std::size_t size() const noexcept { return bytes_.size(); }
  ByteView view() const noexcept { return bytes_; }
  const Bytes& bytes() const& noexcept { return bytes_; }
  // Hands the written bytes over, leaving the writer empty.
  Bytes take() noexcept { return std::exchange(bytes_, Bytes{}); }

  void writeU8(std::uint8_t value) { bytes_.push_back(value); }
  void writeU16Be(std::uint16_t value) { writeBig(value, 2); }
  void writeU16Le(std::uint16_t value) { writeLittle(value, 2); }
  void writeU32Be(std::uint32_t value) { writeBig(value, 4); }
  void writeU32Le(std::uint32_t value) { writeLittle(value, 4); }
  void writeU64Be(std::uint64_t value) { writeBig(value, 8); }
  void writeU64Le(std::uint64_t value) { writeLittle(value, 8); }
  void writeBytes(ByteView bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void writeZeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

  void writeU8Prefixed(ByteView contents) { writePrefixed(1, std::endian::big, contents); }
  void writeU16Prefixed(ByteView contents, std::endian order = std::endian::big) {
    writePrefixed(2, order, contents);
  }
  void writeU32Prefixed(ByteView contents, std::endian order = std::endian::big) {
    writePrefixed(4, order, contents);
  }

  // Writes a prefix placeholder, lets `writeContents(*this)` append the contents, then fills
  // in their length. If the callback throws, the writer is restored.
  template <std::invocable<ByteWriter&> Fn>
  void writeU8Prefixed(Fn&& writeContents) {
    writePrefixedBy(1, std::endian::big, std::forward<Fn>(writeContents));
  }
  template <std::invocable<ByteWriter&> Fn>
  void writeU16Prefixed(Fn&& writeContents, std::endian order = std::endian::big) {
    writePrefixedBy(2, order, std::forward<Fn>(writeContents));
  }
  template <std::invocable<ByteWriter&> Fn>
  void writeU32Prefixed(Fn&& writeContents, std::endian order = std::endian::big) {
    writePrefixedBy(4, order, std::forward<Fn>(writeContents));
  }

 private:
  void writeBig(std::uint64_t value, std::size_t width);
  void writeLittle(std::uint64_t value, std::size_t width);
  void writePrefixed(std::size_t prefixSize, std::endian order, ByteView contents);
  // Fills in the prefix at `prefixAt` with the length of everything after it; on overflow
  // truncates the writer back to `prefixAt` and throws.
  void patchPrefix(std::size_t prefixAt, std::size_t prefixSize, std::endian order);

  template <class Fn>
  void writePrefixedBy(std::size_t prefixSize, std::endian order, Fn&& writeContents) {
    const std::size_t prefixAt = bytes_.size();
    writeZeros(prefixSize);
    try {
      std::forward<Fn>(writeContents)(*this);
    } catch (...) {
      bytes_.resize(prefixAt);
      throw;
    }
    patchPrefix(prefixAt, prefixSize, order);
  }

  Bytes bytes_;
};

}  // namespace platform
