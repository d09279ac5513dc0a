/*
 * Routes the program's global new and delete through malloc and free so that blocks can be
 * searched for secrets just before they are released. The delete operators end in release or
 * releaseSized, which call inspect; that finds the current probe through one atomic pointer and
 * passes the block to its search. Constructing a probe publishes it there and stop withdraws it,
 * so at most one is active at a time. Code on the delete path must not allocate or free through
 * these operators, or it would re-enter itself.
 */
#include "platform/bytes/tests/freed_memory/freed_memory_probe.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bytes/secure_memory.hpp"

namespace platform::freed_memory {
namespace {

// Null while no probe is watching. Constant initialisation makes it usable by deletes that run
// during static initialisation.
std::atomic<FreedMemoryProbe*> activeProbe{nullptr};

// Called on every leak found: a debugger breakpoint here shows who freed the block.
[[gnu::noinline]] void leakFound() noexcept { asm volatile(""); }

}  // namespace

// The secrets are copied before the pointer is published, so a search never meets a half-built
// list. A second probe while one is active aborts the process.
FreedMemoryProbe::FreedMemoryProbe(const std::vector<platform::Bytes>& secrets) : secrets_(secrets) {
  FreedMemoryProbe* expected = nullptr;
  if (!activeProbe.compare_exchange_strong(expected, this)) std::abort();
}

// Stopping comes first: the probe's own copies are freed after this body, and those frees must not
// be searched through members being destroyed.
FreedMemoryProbe::~FreedMemoryProbe() {
  stop();
  for (platform::Bytes& secret : secrets_) platform::wipe(secret);
}

void FreedMemoryProbe::stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  FreedMemoryProbe* expected = this;
  activeProbe.compare_exchange_strong(expected, nullptr);
}

// The byte position is where the matching run starts within the secret, not within the freed
// block.
std::string FreedMemoryProbe::firstLeak() const {
  if (!recorded_.load()) return "no leak";
  return "secret #" + std::to_string(firstSecret_) + " from byte " + std::to_string(firstOffset_) +
         " found in a freed block of " + std::to_string(firstBlockSize_) + " bytes";
}

// The acquire load pairs with the exchange in the constructor, so a thread that sees the probe
// also sees its finished secrets.
void FreedMemoryProbe::inspect(const void* block, std::size_t size) noexcept {
  FreedMemoryProbe* probe = activeProbe.load(std::memory_order_acquire);
  if (probe != nullptr && block != nullptr) probe->search(static_cast<const unsigned char*>(block), size);
}

// Slides a window over each secret and looks for it anywhere in the block. A 32-byte secret gives
// offsets 0 to 20, so 21 runs of 12 bytes; a secret shorter than kWindow is looked for whole.
void FreedMemoryProbe::search(const unsigned char* block, std::size_t size) noexcept {
  blocks_.fetch_add(1);
  for (std::size_t s = 0; s < secrets_.size(); ++s) {
    const platform::Bytes& secret = secrets_[s];
    const std::size_t window = std::min(kWindow, secret.size());
    // An empty secret must be skipped, since memmem finds a zero-length needle in any block.
    if (window == 0 || size < window) continue;
    for (std::size_t offset = 0; offset + window <= secret.size(); ++offset) {
      if (memmem(block, size, secret.data() + offset, window) != nullptr) {
        leaks_.fetch_add(1);
        leakFound();
        bool expected = false;
        // Only the first leak stores its details; later ones just raise the count.
        if (recorded_.compare_exchange_strong(expected, true)) {
          firstSecret_ = s;
          firstOffset_ = offset;
          firstBlockSize_ = size;
        }
        // One match is enough, so leaks_ counts blocks and not fragments.
        return;
      }
    }
  }
}

platform::Bytes textBytes(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

}  // namespace platform::freed_memory

// The replacements: plain malloc and free (which AddressSanitizer still watches), with the
// probe looking at each block before it goes back.
namespace {

using platform::freed_memory::FreedMemoryProbe;

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
  // takes one byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  // posix_memalign refuses alignments below the size of a pointer: with 8-byte pointers, a request
  // for 4 is raised to 8.
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* block = nullptr;
  if (posix_memalign(&block, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  // No size was passed, so the usable size is searched. It can exceed what was requested, which
  // includes any slack at the end of the block.
  FreedMemoryProbe::inspect(block, malloc_usable_size(block));
  std::free(block);
}

// Searches just the size given to delete. Like release, it also serves the aligned forms, because
// posix_memalign memory is returned with free.
void releaseSized(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  FreedMemoryProbe::inspect(block, size);
  std::free(block);
}

}  // namespace

// The forms are replaced as a set: release hands blocks to free, so each must come from malloc or
// posix_memalign.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t size) noexcept { releaseSized(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { releaseSized(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t size, std::align_val_t) noexcept { releaseSized(block, size); }
void operator delete[](void* block, std::size_t size, std::align_val_t) noexcept { releaseSized(block, size); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
