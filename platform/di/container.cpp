#include "platform/di/container.hpp"
#include "platform/di/deferred_start.hpp"

#include "platform/core/process_static.hpp"

#include <boost/core/demangle.hpp>

#include <algorithm>
#include <atomic>

namespace platform {

std::string describeKey(const DefinitionKey& key) {
  std::string text = boost::core::demangle(key.type.name());
  if (key.qualifier) text += "[" + *key.qualifier + "]";
  return text;
}

struct Container::Slot {
  enum class State { Idle, Building, Built };
  Definition definition;
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::Idle;
  std::thread::id builder;
  std::any instance;
};

namespace {

// The definitions being built on this thread, outermost first: the chain of a cycle.
std::vector<const void*>& stackOfThisThread() {
  thread_local std::vector<const void*> stack;
  return stack;
}

std::atomic<Container*> globalContainer{nullptr};
// Held across the whole start, eager builds included.
std::mutex globalStartMutex;
// Containers forgotten by tests, still open: never destroyed, since releasing their objects
// during static destruction would run them after objects they use are gone.
std::vector<Container*>& retiredContainers() {
  static auto* retired = new std::vector<Container*>();
  return *retired;
}
// Process containers closed by closeGlobal: they hold nothing any more, and are kept for the
// threads that may still hold one (and find it closed) until the background work has ended.
ProcessStatic<std::vector<std::unique_ptr<Container>>>& closedContainers() {
  static ProcessStatic<std::vector<std::unique_ptr<Container>>> closed;
  return closed;
}
thread_local bool startingOnThisThread = false;
// Set by platform::startGlobal for the one start it makes on this thread.
thread_local bool eagerBuildsOnRequest = false;

std::mutex recorderMutex;
std::shared_ptr<const std::function<void(const DefinitionKey&)>> constructionRecorder;

void recordConstruction(const DefinitionKey& key) {
  std::shared_ptr<const std::function<void(const DefinitionKey&)>> recorder;
  {
    std::lock_guard lock(recorderMutex);
    recorder = constructionRecorder;
  }
  if (recorder) (*recorder)(key);
}

}  // namespace

Container::Container(Properties properties) : properties_(std::move(properties)) {}

Container::~Container() { close(); }

std::shared_ptr<Container> Container::create(const std::vector<std::shared_ptr<Module>>& modules,
                                             Properties properties) {
  std::shared_ptr<Container> container(new Container(std::move(properties)));
  container->load(modules);
  container->createEagerInstances();
  return container;
}

Container& Container::startGlobal(const std::vector<std::shared_ptr<Module>>& modules, Properties properties) {
  // An eager factory that starts the container again is refused rather than deadlocking.
  if (startingOnThisThread) throw IllegalStateError("The container is already started.");
  std::lock_guard lock(globalStartMutex);
  if (globalContainer.load()) throw IllegalStateError("The container is already started.");
  // Owned by the process until closeGlobal: one never closed is never destroyed, since its
  // objects' work may run until the process ends.
  auto* container = new Container(std::move(properties));
  container->load(modules);
  globalContainer.store(container);
  if (eagerBuildsOnRequest) return *container;
  startingOnThisThread = true;
  try {
    container->createEagerInstances();
  } catch (...) {
    startingOnThisThread = false;
    throw;
  }
  startingOnThisThread = false;
  return *container;
}

Container& startGlobal(const std::vector<std::shared_ptr<Module>>& modules, Container::Properties properties,
                       EagerBuilds eager) {
  eagerBuildsOnRequest = eager == EagerBuilds::onRequest;
  try {
    Container& started = Container::startGlobal(modules, std::move(properties));
    eagerBuildsOnRequest = false;
    return started;
  } catch (...) {
    eagerBuildsOnRequest = false;
    throw;
  }
}

Container& Container::global() {
  Container* container = globalContainer.load();
  if (!container) throw IllegalStateError("The container is not started.");
  return *container;
}

void Container::closeGlobal() {
  std::lock_guard lock(globalStartMutex);
  Container* container = globalContainer.load();
  if (!container) return;
  // Forgotten and kept however the close ends (a close callback may throw), so that another
  // start may follow.
  struct Forget {
    Container* container;
    ~Forget() {
      globalContainer.store(nullptr);
      closedContainers()->emplace_back(container);
    }
  } forget{container};
  // Closed while still published: what resolves meanwhile finds it closed, not missing.
  container->close();
}

void Container::resetGlobalForTesting() {
  std::lock_guard lock(globalStartMutex);
  if (Container* container = globalContainer.exchange(nullptr)) retiredContainers().push_back(container);
}

void Container::setConstructionRecorderForTesting(std::function<void(const DefinitionKey&)> recorder) {
  std::lock_guard lock(recorderMutex);
  constructionRecorder =
      recorder ? std::make_shared<const std::function<void(const DefinitionKey&)>>(std::move(recorder)) : nullptr;
}

void Container::load(const std::vector<std::shared_ptr<Module>>& modules) {
  std::vector<const Module*> loaded;
  std::function<void(const std::shared_ptr<Module>&)> visit = [&](const std::shared_ptr<Module>& module) {
    if (!module || std::find(loaded.begin(), loaded.end(), module.get()) != loaded.end()) return;
    loaded.push_back(module.get());
    for (const auto& definition : module->definitions()) {
      auto slot = std::make_shared<Slot>();
      slot->definition = definition;
      auto [it, inserted] = slots_.try_emplace(definition.key, slot);
      if (!inserted) {
        auto old = std::find(loadOrder_.begin(), loadOrder_.end(), it->second);
        if (old != loadOrder_.end()) loadOrder_.erase(old);
        it->second = slot;
      }
      loadOrder_.push_back(slot);
    }
    // Taken from the end of the list: a module including [a, b] loads b, then a.
    const auto& included = module->included();
    for (auto it = included.rbegin(); it != included.rend(); ++it) visit(*it);
  };
  for (const auto& module : modules) visit(module);
}

void Container::createEagerInstances() {
  std::vector<DefinitionKey> eager;
  {
    std::lock_guard lock(mutex_);
    for (const auto& slot : loadOrder_) {
      if (slot->definition.createdAtStart) eager.push_back(slot->definition.key);
    }
  }
  for (const auto& key : eager) resolve(key);
}

bool Container::has(const DefinitionKey& key) const {
  std::lock_guard lock(mutex_);
  return !closed_ && slots_.count(key) > 0;
}

void Container::adopt(std::shared_ptr<void> owner) {
  if (!owner) return;
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    owner.reset();
    return;
  }
  adopted_.push_back(std::move(owner));
}

std::optional<std::string> Container::property(const std::string& name) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return std::nullopt;
  return it->second;
}

std::any Container::resolve(const DefinitionKey& key, bool orNull) {
  std::shared_ptr<Slot> held;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      if (orNull) return {};
      throw IllegalStateError("The container is closed.");
    }
    auto found = slots_.find(key);
    if (found == slots_.end()) {
      if (orNull) return {};
      throw NoDefinitionError("No definition found for " + describeKey(key) + ".");
    }
    held = found->second;
  }
  Slot& slot = *held;
  auto& stack = stackOfThisThread();
  {
    std::unique_lock lock(slot.mutex);
    for (;;) {
      if (slot.state == Slot::State::Built) return slot.instance;
      if (slot.state == Slot::State::Idle) break;
      if (slot.builder == std::this_thread::get_id()) {
        std::string chain;
        for (const void* entry : stack) {
          chain += describeKey(static_cast<const Slot*>(entry)->definition.key) + " -> ";
        }
        throw DefinitionCycleError("Definition cycle: " + chain + describeKey(key) + ".");
      }
      slot.changed.wait(lock);
    }
    slot.state = Slot::State::Building;
    slot.builder = std::this_thread::get_id();
  }
  std::any instance;
  std::exception_ptr failure;
  stack.push_back(&slot);
  try {
    recordConstruction(key);
    instance = slot.definition.factory(*this);
  } catch (...) {
    failure = std::current_exception();
  }
  stack.pop_back();
  {
    std::lock_guard lock(slot.mutex);
    if (failure) {
      slot.state = Slot::State::Idle;
    } else {
      slot.state = Slot::State::Built;
      slot.instance = instance;
    }
    slot.builder = {};
  }
  slot.changed.notify_all();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CancellationError&) {
      throw;
    } catch (const DefinitionCycleError&) {
      throw;
    } catch (...) {
      throw InstanceCreationError("Could not create instance for " + describeKey(key) + ".", failure);
    }
  }
  {
    // A build that ends after close is not recorded: its slot is no longer in the table and
    // releases the instance with the last reference to it.
    std::lock_guard lock(mutex_);
    if (!closed_) created_.push_back(held);
  }
  return instance;
}

void Container::close() {
  std::vector<std::shared_ptr<Slot>> created;
  std::vector<std::shared_ptr<void>> adopted;
  std::unordered_map<DefinitionKey, std::shared_ptr<Slot>, DefinitionKeyHash> slots;
  std::vector<std::shared_ptr<Slot>> loadOrder;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    created.swap(created_);
    adopted.swap(adopted_);
    slots.swap(slots_);
    loadOrder.swap(loadOrder_);
  }
  // Taken out of their slots first, so that no resolution sees them any more, and still held
  // while the close callbacks run, newest first: a callback that ends background work ends it
  // before any object that work uses is released. Then released, newest first.
  std::vector<std::any> instances;
  instances.reserve(created.size());
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    Slot& slot = **it;
    std::lock_guard lock(slot.mutex);
    instances.push_back(std::move(slot.instance));
    slot.instance.reset();
    slot.state = Slot::State::Idle;
  }
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Definition& definition = created[created.size() - 1 - i]->definition;
    if (definition.onClose) definition.onClose(instances[i]);
  }
  for (auto& instance : instances) instance.reset();
  while (!adopted.empty()) adopted.pop_back();
}

}  // namespace platform
