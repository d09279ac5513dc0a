#include "platform/async/state_stream.hpp"

namespace platform {

Flow<std::monostate> changeSignals(std::vector<StateChangeSource> sources) {
  return Flow<std::monostate>([sources = std::move(sources)](const Flow<std::monostate>::Emit& emit) {
    std::vector<std::pair<std::mutex*, WaitList*>> objects;
    objects.reserve(sources.size());
    for (const auto& source : sources) objects.emplace_back(&source.core_->mutex, &source.core_->waiters);
    std::vector<std::uint64_t> seen(sources.size());
    for (;;) {
      // Read before the signal, so that a change made while the collector handles it makes the
      // next one.
      for (std::size_t i = 0; i < sources.size(); ++i) seen[i] = sources[i].core_->version.load();
      emit(std::monostate{});
      WaitScope wait;
      wait.untilAny(objects, [&](std::size_t i) { return sources[i].core_->version.load() != seen[i]; });
    }
  });
}

}  // namespace platform
