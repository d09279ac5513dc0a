// Reading a conversation of 10,000 sealed events through the encrypting message access
// against the same raw read followed by libsodium's secret-box open of each payload.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shared/encryption/content_cipher.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/persistence/encrypted_message_dao.hpp"
#include "shared/persistence/migrations.hpp"
#include "shared/persistence/vorla_database.hpp"

namespace {

using namespace vorla::persistence;

// Seeds one conversation with 100 messages of 100 events each, then times two ways of getting the
// plaintext payloads back. Both benchmarks read the same stored rows: one through the encrypting
// access, the other by fetching packed rows and opening them with the fixture's own key. The
// second therefore depends on the byte layout the cipher stores.
constexpr int kMessages = 100;
constexpr int kEventsPerMessage = 100;
constexpr const char* kVault = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Hands back the key given at construction, so the cipher seals with the same bytes the raw
// benchmark opens with.
class FixedKey final : public vorla::encryption::IVaultKeyService {
 public:
  explicit FixedKey(Bytes key) : key_(std::move(key)) {}
  Bytes contentKey() override { return key_; }
  vorla::encryption::ProvisionResult ensureProvisioned() override {
    return vorla::encryption::ProvisionResult::AlreadyProvisioned;
  }

 private:
  Bytes key_;
};

struct Fixture {
  Fixture() {
    auto path = std::filesystem::temp_directory_path() / "vorla-encrypted-events-bench.db";
    std::filesystem::remove(path);
    VorlaDatabaseBuilder builder(path.string());
    addVorlaMigrations(builder, kVault);
    db = builder.build();
    cipher = std::make_shared<vorla::encryption::ContentCipher>(std::make_shared<FixedKey>(key),
                                                                std::make_shared<vorla::encryption::LibsodiumCryptoBox>());
    // The error reporter is an aliasing shared_ptr with an empty owner: it points at the shared
    // instance but never deletes it.
    dao = std::make_unique<EncryptedMessageDao>(db->rawSyncDao(), db->domainWriteDao(), cipher,
                                                std::shared_ptr<lumar::IErrorReportingService>(
                                                    std::shared_ptr<void>(), &lumar::NoOpErrorReportingService::instance()));
    db->domainWriteDao().upsertConversation({"c1", kVault, Bytes{1}, 1, std::nullopt, std::nullopt, 1, 1});
    const std::string payload = R"({"type":"text_delta","payload":{"text":")" + std::string(200, 'x') + "\"}}";
    for (int m = 0; m < kMessages; ++m) {
      const std::string messageId = "m" + std::to_string(m);
      std::vector<EventEntity> events;
      for (int e = 0; e < kEventsPerMessage; ++e) {
        events.push_back({messageId + "-" + std::to_string(e), messageId, e, Bytes(payload.begin(), payload.end()),
                          m, m});
      }
      dao->insertMessageWithEvents({messageId, "c1", std::nullopt, "agent", m, m}, events);
    }
  }

  // Initialised before the constructor body hands it to FixedKey. Members are destroyed in reverse
  // order, so dao goes before the db it was built from.
  Bytes key = Bytes(32, 0x42);
  std::unique_ptr<VorlaDatabase> db;
  std::shared_ptr<vorla::encryption::ContentCipher> cipher;
  std::unique_ptr<EncryptedMessageDao> dao;
};

// Built on the first call and then shared. Each benchmark calls this before its loop, which keeps
// seeding out of the timing.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void EncryptedMessageDaoGetEvents(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto events = f.dao->getEvents("c1");
    benchmark::DoNotOptimize(events.data());
    if (events.size() != kMessages * kEventsPerMessage) state.SkipWithError("wrong event count");
  }
  state.SetItemsProcessed(state.iterations() * kMessages * kEventsPerMessage);
}
BENCHMARK(EncryptedMessageDaoGetEvents)->Unit(benchmark::kMillisecond);

void RawReadPlusSecretboxOpen(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto rows = f.db->rawSyncDao().getEvents("c1");
    for (auto& row : rows) {
      const auto& packed = row.payload;
      // The 41 bytes are one leading byte, a 24-byte nonce at offset 1 and the 16-byte tag that
      // begins the sealed part at offset 25. A 243-byte payload is thus packed into 284 bytes.
      Bytes plain(packed.size() - 41);
      if (crypto_secretbox_open_easy(plain.data(), packed.data() + 25, packed.size() - 25, packed.data() + 1,
                                     f.key.data()) != 0) {
        state.SkipWithError("open failed");
      }
      // packed refers to row.payload, so the replacement has to wait until the open has finished
      // reading it.
      row.payload = std::move(plain);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kMessages * kEventsPerMessage);
}
BENCHMARK(RawReadPlusSecretboxOpen)->Unit(benchmark::kMillisecond);

}  // namespace
