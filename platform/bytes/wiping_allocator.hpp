#pragma once
// An allocator that zeroes every block before handing it back, for containers that hold
// secrets and may reallocate (a growing text leaves its old buffer behind otherwise).

#include <cstddef>
#include <memory>

namespace platform {

namespace bytes_detail {
// sodium_memzero, kept out of this header so that users need not include sodium.h.
void zeroMemory(void* block, std::size_t size) noexcept;
}  // namespace bytes_detail

template <class T>
class WipingAllocator {
 public:
  using value_type = T;
  using is_always_equal = std::true_type;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* block, std::size_t n) noexcept {
    bytes_detail::zeroMemory(block, n * sizeof(T));
    std::allocator<T>().deallocate(block, n);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform
