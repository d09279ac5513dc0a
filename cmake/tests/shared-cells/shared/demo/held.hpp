/*
 * Keeps a shared pointer to a constant int that threads can load and replace atomically; it starts
 * null.
 */
#include <atomic>
#include <memory>

struct Held {
  std::atomic<std::shared_ptr<const int>> value;
};
