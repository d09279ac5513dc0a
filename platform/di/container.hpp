#pragma once
// A container of singletons keyed by (type, optional qualifier). Modules hold definitions;
// the container flattens them (each module followed at once by its includes, taken from the
// end of its list, each module loaded once) and a later definition of the same key replaces
// an earlier one. Every definition is
// built at most once, on first request or at start, with its own build state: concurrent
// first requests build one instance, and a request that re-enters a definition being built
// on the same thread fails with the cycle error instead of deadlocking.

#include <any>
#include <charconv>
#include <type_traits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

// A named qualifier; two are the same when their names are equal.
struct Qualifier {
  std::string name;
  bool operator==(const Qualifier&) const = default;
};

struct DefinitionKey {
  std::type_index type = typeid(void);
  std::optional<std::string> qualifier;
  bool operator==(const DefinitionKey&) const = default;
};

// Failures of the container.
class ContainerError : public Error {
 public:
  using Error::Error;
};
// No loaded module binds the requested key.
class NoDefinitionError : public ContainerError {
 public:
  using ContainerError::ContainerError;
};
// A factory failed; the cause is the factory's failure.
class InstanceCreationError : public ContainerError {
 public:
  using ContainerError::ContainerError;
};
// A definition requested itself while being built.
class DefinitionCycleError : public ContainerError {
 public:
  using ContainerError::ContainerError;
};

class Container;

// Text name of a key, for messages: "Type" or "Type[qualifier]".
std::string describeKey(const DefinitionKey& key);

// One definition: the factory yields the instance as the exact std::shared_ptr<T> registered,
// held type-erased in a std::any.
struct Definition {
  DefinitionKey key;
  std::function<std::any(Container&)> factory;
  std::function<void(const std::any&)> onClose;  // may be empty
  bool createdAtStart = false;
};

class Module : public std::enable_shared_from_this<Module> {
 public:
  static std::shared_ptr<Module> create() { return std::shared_ptr<Module>(new Module()); }

  // A singleton built by `factory` on first request (or at start when `createdAtStart`).
  template <class T>
  Module& single(std::function<std::shared_ptr<T>(Container&)> factory, std::optional<Qualifier> qualifier = {},
                 bool createdAtStart = false, std::function<void(T&)> onClose = {}) {
    Definition definition{DefinitionKey{typeid(T), qualifierName(qualifier)},
                          [factory = std::move(factory)](Container& c) -> std::any {
                            std::shared_ptr<T> instance = factory(c);
                            if (!instance) throw NullValueError();
                            return instance;
                          },
                          {}, createdAtStart};
    if (onClose) {
      definition.onClose = [onClose = std::move(onClose)](const std::any& held) {
        if (auto p = std::any_cast<std::shared_ptr<T>>(&held); p && *p) onClose(**p);
      };
    }
    definitions_.push_back(std::move(definition));
    return *this;
  }

  // `T` (under `qualifier`) resolves, when first requested, to what the container gives for
  // `Source` under `sourceQualifier`, converted to std::shared_ptr<T>.
  template <class T, class Source>
  Module& alias(std::optional<Qualifier> sourceQualifier = {}, std::optional<Qualifier> qualifier = {});

  Module& includes(std::shared_ptr<Module> module) {
    includes_.push_back(std::move(module));
    return *this;
  }

  const std::vector<Definition>& definitions() const { return definitions_; }
  const std::vector<std::shared_ptr<Module>>& included() const { return includes_; }

  static std::optional<std::string> qualifierName(const std::optional<Qualifier>& q) {
    return q ? std::optional<std::string>(q->name) : std::nullopt;
  }

 private:
  Module() = default;
  std::vector<Definition> definitions_;
  std::vector<std::shared_ptr<Module>> includes_;
};

struct DefinitionKeyHash {
  std::size_t operator()(const DefinitionKey& key) const {
    return key.type.hash_code() * 31 + std::hash<std::string>()(key.qualifier.value_or("\x01"));
  }
};

class Container {
 public:
  using Properties = std::unordered_map<std::string, std::string>;

  // A container owned by the caller (tests, tools); closing or destroying it releases its
  // instances in reverse creation order.
  static std::shared_ptr<Container> create(const std::vector<std::shared_ptr<Module>>& modules,
                                           Properties properties = {});
  // Starts the process-wide container: published before the eager singletons are built, so
  // their factories may resolve through it. It lives until closeGlobal; one never closed is
  // never destroyed (its objects' work may run until the process ends). The start lock is held
  // until the eager singletons are built:
  // a concurrent second start waits for them, then fails with IllegalStateError "The
  // container is already started."; resolving never takes the lock. A failing eager factory
  // leaves the container started as it is.
  static Container& startGlobal(const std::vector<std::shared_ptr<Module>>& modules, Properties properties = {});
  // The process-wide container; IllegalStateError "The container is not started." before.
  static Container& global();
  // Closes the process-wide container (close: its close callbacks, then its instances and
  // owners released, newest first) and forgets it, so that another start may follow; nothing
  // when none is started. Resolving through it meanwhile fails with "The container is closed.";
  // then global() fails as before the start. The closed container itself is kept for threads
  // that still hold it until the process's background work has ended. Takes the start lock:
  // it waits for a start under way, and a start waits for it.
  static void closeGlobal();

  // Tests only: forgets the process-wide container so that a test can start another one.
  // The forgotten container is kept open (never destroyed), as a started one that is never
  // closed would be.
  static void resetGlobalForTesting();
  // Tests only: called with each definition's key as its build begins, in every container
  // (dependencies are asked for, and so recorded, inside their dependant's build). Empty
  // turns recording off.
  static void setConstructionRecorderForTesting(std::function<void(const DefinitionKey&)> recorder);

  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  template <class T>
  std::shared_ptr<T> get(const std::optional<Qualifier>& qualifier = {}) {
    return std::any_cast<std::shared_ptr<T>>(resolve(DefinitionKey{typeid(T), Module::qualifierName(qualifier)}));
  }
  // Null when nothing binds the key or the container is closed; a failing factory still fails.
  template <class T>
  std::shared_ptr<T> getOrNull(const std::optional<Qualifier>& qualifier = {}) {
    std::any held = resolve(DefinitionKey{typeid(T), Module::qualifierName(qualifier)}, true);
    if (!held.has_value()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(held);
  }
  bool has(const DefinitionKey& key) const;

  std::optional<std::string> property(const std::string& name) const;
  std::string propertyOr(const std::string& name, const std::string& fallback) const {
    return property(name).value_or(fallback);
  }
  // Typed read: bool ("true"/"false"), integers and floating point; the default when absent.
  // A value that does not parse as T fails with NumberFormatError / IllegalArgumentError.
  template <class T>
  T propertyOr(const std::string& name, T fallback) const;

  // Keeps `owner` alive as long as the container: for what no singleton holds (the scope
  // behind a stream a definition hands out). A closed container releases its owners after its
  // instances, newest first; an owner adopted after close is released at once. The
  // process-wide container releases them when closeGlobal closes it.
  void adopt(std::shared_ptr<void> owner);

  // Runs the close callbacks and releases every instance, newest first, then the adopted
  // owners. Idempotent; safe while other threads resolve: from then on resolution fails with
  // IllegalStateError "The container is closed." and getOrNull gives null.
  void close();

  // Builds the singletons marked as created at start.
  void createEagerInstances();

 private:
  struct Slot;
  explicit Container(Properties properties);
  void load(const std::vector<std::shared_ptr<Module>>& modules);
  // An empty result only when `orNull` and the key is unbound or the container closed.
  std::any resolve(const DefinitionKey& key, bool orNull = false);

  const Properties properties_;
  // The table, the creation list, the owners and the closed flag share one lock; a slot's
  // build state has its own.
  mutable std::mutex mutex_;
  std::unordered_map<DefinitionKey, std::shared_ptr<Slot>, DefinitionKeyHash> slots_;
  std::vector<std::shared_ptr<Slot>> loadOrder_;
  std::vector<std::shared_ptr<Slot>> created_;  // in creation order
  std::vector<std::shared_ptr<void>> adopted_;  // in adoption order
  bool closed_ = false;
};

template <class T, class Source>
Module& Module::alias(std::optional<Qualifier> sourceQualifier, std::optional<Qualifier> qualifier) {
  return single<T>(
      [sourceQualifier](Container& c) -> std::shared_ptr<T> { return c.get<Source>(sourceQualifier); },
      std::move(qualifier));
}

// Resolves once on first use and keeps the instance; after a failure the next use retries.
template <class T>
T Container::propertyOr(const std::string& name, T fallback) const {
  auto text = property(name);
  if (!text) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (*text == "true") return true;
    if (*text == "false") return false;
    throw IllegalArgumentError("Property '" + name + "' is not a boolean: " + *text);
  } else {
    T value{};
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || text->empty())
      throw NumberFormatError("Property '" + name + "' is not a number: " + *text);
    return value;
  }
}

template <class T>
class Lazy {
 public:
  Lazy(Container& container, std::optional<Qualifier> qualifier = {})
      : container_(&container), qualifier_(std::move(qualifier)) {}

  std::shared_ptr<T> get() {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = container_->get<T>(qualifier_);
    return value_;
  }
  T* operator->() { return get().get(); }

 private:
  Container* container_;
  std::optional<Qualifier> qualifier_;
  std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace platform
