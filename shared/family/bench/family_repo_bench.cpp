// The family repository's hot path: current() while the cached status is fresh, from eight
// threads, against reading the published state stream's current value, the floor it adds a
// freshness check to.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "shared/family/family_repo.hpp"

namespace vorla::family::family_repo_bench_test {
namespace {

constexpr const char* kAccount = "10000000-0000-4000-8000-000000000001";

class StatusBackend final : public family::IFamilySetupBackend {
 public:
  using IFamilySetupBackend::call;
  platform::OrderedJson call(const std::string&, family::FamilySetupOperation,
                             const platform::OrderedJson&) override {
    return platform::OrderedJson::parse(
        R"({"family_id":"30000000-0000-4000-8000-000000000001","held":false,"request":null})");
  }
};

struct Fixture {
  Fixture()
      : access(std::make_shared<const model::AccountAccessState>(
            model::account_access::SpaceReady{kAccount, "k", "p"})),
        // No lists, devices, crypto or storage: the status read needs none of them.
        repo(family::FamilyRepo::Collaborators{
            .backend = std::make_shared<StatusBackend>(), .accessStates = access.asStateStream(), .scope = scope}) {
    repo.current(kAccount);
  }
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<family::FamilyRepo::AccessStatePtr> access;
  family::FamilyRepo repo;
};

Fixture& fixture() {
  static Fixture* shared = new Fixture();  // outlives the benchmark threads
  return *shared;
}

void BM_CurrentFresh(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.repo.current(kAccount));
}
BENCHMARK(BM_CurrentFresh)->Threads(8)->UseRealTime();

void BM_StateStreamValue(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.repo.state().value());
}
BENCHMARK(BM_StateStreamValue)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace vorla::family::family_repo_bench_test
