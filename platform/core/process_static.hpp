#pragma once
// Process-wide objects that background threads may use, and the end of those threads at exit.
//
// A function-local static is destroyed as the process exits, and a pool thread still running
// then may use it after it is gone. `ProcessStatic<T>` is destroyed only once the process's
// background work has ended: the first such object destroyed at exit asks the installed end
// once (platform/async ends its pools' threads when none of them waits and no system timer is
// pending, within a bound); when the work cannot end, every `ProcessStatic` keeps its object,
// since a thread still running may use it. A program that ends its work before it returns
// (closes its container) has every one destroyed normally; one that leaves work behind keeps
// them, reachable, for the last threads. What exit hooks still use after static destruction has
// begun cannot be one: it stays a never-destroyed object.

#include <new>
#include <utility>

namespace platform {

// Installs the end of the background work, called at most once, when the first ProcessStatic is
// destroyed; true when no background thread is left. Without one the work counts as ended.
void setBackgroundWorkEnd(bool (*end)());
// Calls the installed end once and keeps its answer.
bool backgroundWorkEndedAtExit();

template <class T>
class ProcessStatic {
 public:
  template <class... Args>
  explicit ProcessStatic(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  ~ProcessStatic() {
    if (backgroundWorkEndedAtExit()) get().~T();
  }
  ProcessStatic(const ProcessStatic&) = delete;
  ProcessStatic& operator=(const ProcessStatic&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform
