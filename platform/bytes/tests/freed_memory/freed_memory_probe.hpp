#pragma once
// Looks for secrets in memory handed back to the allocator. This test executable replaces the
// global operator new and delete (freed_memory_probe.cpp) with forwarders to malloc and free;
// while a FreedMemoryProbe is alive, every block passed to operator delete is searched, before
// it is freed, for any run of kWindow consecutive bytes of one of the probe's secrets. A block
// that still holds such a run was freed without being wiped.
//
// The search covers every thread, but a probe is meant to wrap a synchronous call on the
// test's own thread: nothing else may free memory while it is being destroyed.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"

namespace platform::freed_memory {

class FreedMemoryProbe {
 public:
  // Shorter runs could match by chance; a leaked secret is always longer.
  static constexpr std::size_t kWindow = 12;

  // Starts watching for each of the secrets (raw bytes, or a text form such as hex).
  explicit FreedMemoryProbe(const std::vector<platform::Bytes>& secrets);
  ~FreedMemoryProbe();
  FreedMemoryProbe(const FreedMemoryProbe&) = delete;
  FreedMemoryProbe& operator=(const FreedMemoryProbe&) = delete;

  // Stops watching (also done by the destructor); results stay readable.
  void stop() noexcept;

  // The freed blocks that held a fragment of a secret so far.
  std::size_t leaks() const noexcept { return leaks_.load(); }
  // The freed blocks searched so far.
  std::size_t blocksSeen() const noexcept { return blocks_.load(); }
  // Which secret and where the first leak was found, for the failure message.
  std::string firstLeak() const;

  // Called by the replaced operator delete; never allocates.
  static void inspect(const void* block, std::size_t size) noexcept;

 private:
  void search(const unsigned char* block, std::size_t size) noexcept;

  std::vector<platform::Bytes> secrets_;
  std::atomic<std::size_t> leaks_{0};
  std::atomic<std::size_t> blocks_{0};
  std::atomic<bool> recorded_{false};
  std::size_t firstSecret_ = 0;
  std::size_t firstOffset_ = 0;
  std::size_t firstBlockSize_ = 0;
  bool stopped_ = false;
};

// The secret's text bytes, for secrets that travel as text.
platform::Bytes textBytes(const std::string& text);

}  // namespace platform::freed_memory
