#include "shared/sharedviewmodel/ticks.hpp"

#include <cstdint>

#include "platform/async/dispatcher.hpp"
#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"

namespace vorla::sharedviewmodel {

platform::Flow<Tick> changeTicks(std::vector<platform::Flow<Tick>> any,
                                 std::vector<platform::StateChangeSource> states) {
  using Emit = platform::Flow<Tick>::Emit;
  return platform::Flow<Tick>([any = std::move(any), states = std::move(states)](const Emit& emit) {
    // Each tick of `any` moves a count on, which is one more state to hear. It outlives the
    // child tasks, which the block waits for after its body has returned.
    platform::MutableStateStream<std::uint64_t> heard{0};
    platform::withChildScope([&](platform::Scope& scope) {
      for (const auto& flow : any) {
        platform::Job::Options options;
        options.context.dispatcher = platform::Dispatchers::defaultDispatcher();
        platform::Job::launch(scope.job(), std::move(options), platform::Start::Default, [&flow, &heard] {
          flow.collect([&](const Tick&) { heard.update([](std::uint64_t n) { return n + 1; }); });
        });
      }
      auto all = states;
      all.push_back(heard.asStateStream().changeSource());
      std::uint64_t taken = 0;
      platform::changeSignals(std::move(all)).collect([&](const std::monostate&) {
        const std::uint64_t given = heard.value();
        // The ticks of `any` heard since, each one of its own, then one for the states: a
        // recomputation that fails on one of them is tried again for the next.
        for (std::uint64_t ticks = given - taken + 1; ticks > 0; --ticks) emit(Tick{});
        taken = given;
      });
    });
  });
}

}  // namespace vorla::sharedviewmodel
