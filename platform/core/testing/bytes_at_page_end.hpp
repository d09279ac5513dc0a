#pragma once
// Test support: bytes placed at the very end of a readable mapping whose next page cannot be
// read, so that reading even one byte past them faults at once, also in code the sanitizers do
// not instrument (a system library's). Reads before the bytes are not caught here: a sanitizer's
// heap copy of exactly their size catches those.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace platform::testing {

class BytesAtPageEnd {
 public:
  BytesAtPageEnd(const void* data, std::size_t size)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), size_(size) {
    span_ = (size + page_ - 1) / page_ * page_ + page_;
    void* base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(base);
    if (mprotect(base_ + span_ - page_, page_, PROT_NONE) != 0) {
      munmap(base_, span_);
      throw std::bad_alloc();
    }
    if (size > 0) std::memcpy(base_ + span_ - page_ - size_, data, size);
  }
  explicit BytesAtPageEnd(std::string_view text) : BytesAtPageEnd(text.data(), text.size()) {}
  ~BytesAtPageEnd() { munmap(base_, span_); }
  BytesAtPageEnd(const BytesAtPageEnd&) = delete;
  BytesAtPageEnd& operator=(const BytesAtPageEnd&) = delete;

  const std::uint8_t* data() const { return base_ + span_ - page_ - size_; }
  std::size_t size() const { return size_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data()), size_}; }

 private:
  std::size_t page_;
  std::size_t size_;
  std::size_t span_ = 0;
  std::uint8_t* base_ = nullptr;
};

}  // namespace platform::testing
