// What the storage gate costs a read once the platform is prepared: retrieveString through a
// prepared storage against the keychain storage itself, both over the file keychain.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/bundle/bundle_info.hpp"
#include "platform/keychain/default_keychain.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/prepared_secure_storage.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vorla;

// Order matters in the constructor: the data directory, bundle identifier and keychain backend are
// in place before either storage is created. Both storages use the same service name and policy,
// so the two benchmarks read the same "session" entry.
struct Fixture {
  Fixture() {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a mutable string.
    std::string pattern = (fs::temp_directory_path() / "vorla-prepared-bench-XXXXXX").string();
    tmp = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    bundle = std::make_unique<platform::ScopedBundleOverride>(
        platform::BundleInfo(platform::OrderedJson{{"VorlaAppGroupIdentifier", "bench"}}));
    platform::setDefaultKeychainBackend(std::make_shared<platform::FileKeychain>(tmp / "kc"));
    const std::string service(services::SecureStorageNamespaces::AUTH);
    direct = desktop::createPlatformSecureStorage(service, lumar::SecureStoragePolicy::STANDARD);
    prepared = services::createPreparedSecureStorage(service, lumar::SecureStoragePolicy::STANDARD);
    // Storing through the prepared storage puts its first use here, outside the timed loops.
    prepared->storeString("session", std::string(600, 's'));
  }
  ~Fixture() {
    platform::setDefaultKeychainBackend(nullptr);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(tmp, error);
  }
  fs::path tmp;
  std::unique_ptr<platform::ScopedBundleOverride> bundle;
  std::shared_ptr<lumar::ISecureStorage> direct;
  std::shared_ptr<lumar::ISecureStorage> prepared;
};

// Built on the first call and kept until exit, so repeated benchmark runs share one setup.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_RetrieveStringKeychainStorage(benchmark::State& state) {
  auto& storage = *fixture().direct;
  for (auto _ : state) benchmark::DoNotOptimize(storage.retrieveString("session"));
}
BENCHMARK(BM_RetrieveStringKeychainStorage);

// The storage reference is taken before the loop, so fixture setup is not timed.
void BM_RetrieveStringPreparedStorage(benchmark::State& state) {
  auto& storage = *fixture().prepared;
  for (auto _ : state) benchmark::DoNotOptimize(storage.retrieveString("session"));
}
BENCHMARK(BM_RetrieveStringPreparedStorage);

}  // namespace
