// Lending this device's identity with a fresh cached account status, against what it cannot do
// without: the three keychain reads of the stored identity and one key-pair derivation, done
// directly on the same keychain.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/identity/device_identity_store.hpp"
#include "shared/family/tests/counting_account_status.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::family::device_identity_bench_test {
namespace {

// Both account callbacks of the store return this id, so each lookup finds the one identity the
// fixture wrote.
const std::string ACCOUNT = "10000000-0000-4000-8000-000000000001";

// Sets up a file keychain in its own temporary directory and stores one confirmed identity in it.
// Each benchmark builds it before its loop, so this work is not timed.
struct Fixture {
  Fixture() {
    // Has to run before the key derivation below, since libsodium must be initialised before use.
    crypto->initialize();
    family::LocalSetupIdentity identity;
    identity.deviceSeed = platform::toBase64(seed);
    identity.deviceKeyId = "20000000-0000-4000-8000-000000000002";
    // Derived from the same seed that is stored, so the public key and the seed belong together.
    identity.devicePublicKey = platform::toHex(crypto->seedKeypair(seed).publicKey);
    identity.personalSpaceId = "30000000-0000-4000-8000-000000000003";
    identity.recoveryKeyId = "40000000-0000-4000-8000-000000000004";
    identity.recoveryPublicKey = std::string(64, 'c');
    identity.proofEnvelope = std::string(240, 'd');
    identity.proofHash = std::string(64, 'e');
    identity.confirmed = true;
    store.exclusive([&] { store.writeIdentity(ACCOUNT, identity); });
  }
  ~Fixture() { std::filesystem::remove_all(root); }

  static std::filesystem::path freshRoot() {
    // mkdtemp overwrites the six X characters in place, hence the writable string, and creates a
    // fresh directory for each fixture.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-identity-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
  }

  // Order matters from here on: storage uses root, and store uses storage and crypto, so each must
  // be declared after what it needs.
  std::filesystem::path root = freshRoot();
  std::shared_ptr<lumar::ISecureStorage> storage = std::make_shared<lumar::KeychainSecureStorage>(
      "space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false, std::make_shared<platform::FileKeychain>(root / "kc"));
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  platform::Bytes seed = platform::Bytes(32, 7);
  family::DeviceIdentityStore store{storage,
                                    crypto,
                                    lumar::HttpClientFactory::defaultJson(),
                                    std::make_shared<family::testing::CountingAccountStatus>(),
                                    [] { return std::optional<std::string>(ACCOUNT); },
                                    [] { return std::optional<std::string>(ACCOUNT); }};
};

void BM_WithDevice(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    fixture.store.withDevice(ACCOUNT, [](const family::FamilyDeviceIdentity& device) {
      benchmark::DoNotOptimize(device.seed.data());
    });
  }
}
BENCHMARK(BM_WithDevice);

// The floor to compare BM_WithDevice with: the difference between the two is what the store itself
// adds.
void BM_ThreeReadsAndOneDerivation(benchmark::State& state) {
  Fixture fixture;
  const std::string key = family::DeviceIdentityStore::keyOf(ACCOUNT);
  for (auto _ : state) {
    for (int read = 0; read < 3; ++read) benchmark::DoNotOptimize(fixture.storage->retrieveString(key));
    auto pair = fixture.crypto->seedKeypair(fixture.seed);
    benchmark::DoNotOptimize(pair.publicKey.data());
    // Inside the timed loop, so the baseline also includes the cost of wiping the derived secret
    // key.
    fixture.crypto->wipe(pair.secretKey);
  }
}
BENCHMARK(BM_ThreeReadsAndOneDerivation);

}  // namespace
}  // namespace vorla::family::device_identity_bench_test
