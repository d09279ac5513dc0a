#pragma once
// The user interface's door to the shared objects: an accessor made wherever one is needed.
// Each accessor is a reference to the process container's single instance of its type,
// resolved on first read (no qualifier, no parameters) and published atomically: when two
// threads read it first at once both may ask the container, the first answer stored stays and
// every read returns it. A failed resolution stores nothing: the error reaches the reader and
// the next read asks again. Construction resolves nothing; dropping an accessor releases only
// its references.

#include <atomic>
#include <memory>

namespace vorla::flowcoordinator {
class OnboardingFlowCoordinator;
}

namespace vorla::di {

// A lazily resolved, publication-safe reference to a shared object.
template <class T>
class InjectedReference {
 public:
  using Resolve = std::shared_ptr<T> (*)();

  explicit InjectedReference(Resolve resolve) : resolve_(resolve) {}
  InjectedReference(const InjectedReference&) = delete;
  InjectedReference& operator=(const InjectedReference&) = delete;

  std::shared_ptr<T> get() const {
    if (std::shared_ptr<T> stored = value_.load()) return stored;
    std::shared_ptr<T> answer = resolve_();
    std::shared_ptr<T> expected;
    value_.compare_exchange_strong(expected, std::move(answer));
    return value_.load();
  }

 private:
  Resolve resolve_;
  mutable std::atomic<std::shared_ptr<T>> value_;
};

class Inject {
 public:
  // Performs no container look-up.
  Inject();

  // Reading before the process container is started fails with its not-started error.
  std::shared_ptr<flowcoordinator::OnboardingFlowCoordinator> onboardingFlowCoordinator() const {
    return onboardingFlowCoordinator_.get();
  }

 private:
  InjectedReference<flowcoordinator::OnboardingFlowCoordinator> onboardingFlowCoordinator_;
};

}  // namespace vorla::di
