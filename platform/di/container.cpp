#include "platform/di/container.hpp"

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
std::mutex globalStartMutex;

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
  Container* container = nullptr;
  {
    std::lock_guard lock(globalStartMutex);
    if (globalContainer.load()) throw IllegalStateError("The container is already started.");
    // Deliberately leaked: instances may be used by worker threads until the process ends.
    container = new Container(std::move(properties));
    container->load(modules);
    globalContainer.store(container);
  }
  container->createEagerInstances();
  return *container;
}

Container& Container::global() {
  Container* container = globalContainer.load();
  if (!container) throw IllegalStateError("The container is not started.");
  return *container;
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
    for (const auto& included : module->included()) visit(included);
  };
  for (const auto& module : modules) visit(module);
}

void Container::createEagerInstances() {
  for (const auto& slot : loadOrder_) {
    if (slot->definition.createdAtStart) resolve(slot->definition.key);
  }
}

bool Container::has(const DefinitionKey& key) const { return slots_.count(key) > 0; }

std::optional<std::string> Container::property(const std::string& name) const {
  auto it = properties_.find(name);
  if (it == properties_.end()) return std::nullopt;
  return it->second;
}

std::any Container::resolve(const DefinitionKey& key) {
  {
    std::lock_guard lock(createdMutex_);
    if (closed_) throw IllegalStateError("The container is closed.");
  }
  auto found = slots_.find(key);
  if (found == slots_.end()) throw NoDefinitionError("No definition found for " + describeKey(key) + ".");
  Slot& slot = *found->second;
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
    std::lock_guard lock(createdMutex_);
    created_.push_back(found->second);
  }
  return instance;
}

void Container::close() {
  std::vector<std::shared_ptr<Slot>> created;
  {
    std::lock_guard lock(createdMutex_);
    if (closed_) return;
    closed_ = true;
    created.swap(created_);
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    Slot& slot = **it;
    std::any instance;
    {
      std::lock_guard lock(slot.mutex);
      instance = std::move(slot.instance);
      slot.instance.reset();
      slot.state = Slot::State::Idle;
    }
    if (slot.definition.onClose) slot.definition.onClose(instance);
    instance.reset();
  }
  slots_.clear();
  loadOrder_.clear();
}

}  // namespace platform
