// The record reader a space-record read asks for before every batch: answered from the kept
// reader while the list store is unwritten, against the bare atomic load it is built on.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/keychain/file_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/lists/recipient_list_repo.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"

namespace vorla::family::record_reader_bench_test {
namespace {

constexpr const char* ACCOUNT = "10000000-0000-4000-8000-000000000001";

struct Keychain {
  Keychain() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-reader-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    storage = std::make_shared<lumar::KeychainSecureStorage>("svc", lumar::SecureStoragePolicy::STANDARD, false,
                                                             std::make_shared<platform::FileKeychain>(root / "kc"));
  }
  ~Keychain() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::shared_ptr<lumar::ISecureStorage> storage;
};

void BM_KeptRecordReader(benchmark::State& state) {
  Keychain keychain;
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  family::RecipientListRepo repo(nullptr, std::make_shared<family::RecipientListStore>(keychain.storage), crypto, nullptr);
  repo.recordReader(ACCOUNT);
  for (auto _ : state) benchmark::DoNotOptimize(repo.recordReader(ACCOUNT));
}
BENCHMARK(BM_KeptRecordReader);

// Baseline: the plain atomic load of a shared reader.
void BM_AtomicSharedLoad(benchmark::State& state) {
  std::atomic<std::shared_ptr<const encryption::RecordReader>> kept{
      std::make_shared<const encryption::RecordReader>(encryption::RecordReader{std::nullopt, {}})};
  for (auto _ : state) benchmark::DoNotOptimize(kept.load());
}
BENCHMARK(BM_AtomicSharedLoad);

}  // namespace
}  // namespace vorla::family::record_reader_bench_test
