/*
 * Appends integers and length-prefixed items to one growing buffer. Integers and prefixes share
 * one routine that lays out bytes by shifting. A prefix is written ahead of contents at hand, or
 * patched in once a callback has appended them.
 */
#include "platform/bytes/byte_writer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace platform {
namespace {

std::uint64_t maxForPrefix(std::size_t prefixSize) {
  // One byte allows 255, two allow 65535. Width 8 is answered separately because shifting a 64-bit
  // value by 64 is undefined.
  return prefixSize >= 8 ? UINT64_MAX : (std::uint64_t{1} << (8 * prefixSize)) - 1;
}

void put(std::uint8_t* at, std::uint64_t value, std::size_t width, std::endian order) {
  for (std::size_t i = 0; i < width; ++i) {
    // For 0x0203 in two bytes, big-endian shifts by 8 then 0 and stores 02 03; little-endian
    // stores 03 02.
    const std::size_t shift = order == std::endian::big ? 8 * (width - 1 - i) : 8 * i;
    at[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

}  // namespace

void ByteWriter::writeBig(std::uint64_t value, std::size_t width) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + width);
  put(bytes_.data() + at, value, width, std::endian::big);
}

void ByteWriter::writeLittle(std::uint64_t value, std::size_t width) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + width);
  put(bytes_.data() + at, value, width, std::endian::little);
}

void ByteWriter::writePrefixed(std::size_t prefixSize, std::endian order, ByteView contents) {
  // Checked before the buffer grows, so a refused item leaves nothing to undo.
  if (contents.size() > maxForPrefix(prefixSize)) {
    throw IllegalArgumentError(
        fmt::format("Length {} does not fit a {}-byte length prefix", contents.size(), prefixSize));
  }
  const std::size_t at = bytes_.size();
  bytes_.resize(at + prefixSize);
  put(bytes_.data() + at, contents.size(), prefixSize, order);
  writeBytes(contents);
}

void ByteWriter::patchPrefix(std::size_t prefixAt, std::size_t prefixSize, std::endian order) {
  const std::size_t length = bytes_.size() - prefixAt - prefixSize;
  if (length > maxForPrefix(prefixSize)) {
    bytes_.resize(prefixAt);
    throw IllegalArgumentError(
        fmt::format("Length {} does not fit a {}-byte length prefix", length, prefixSize));
  }
  put(bytes_.data() + prefixAt, length, prefixSize, order);
}

}  // namespace platform
