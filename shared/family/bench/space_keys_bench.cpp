// Preparing an epoch commit for 512 recipients (a fresh key, one sealed envelope per permitted
// recipient and the commit parameters), against the same 512 seals made through the envelope
// codec directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/space_keys/space_keys_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family::space_keys_bench_test {
namespace {

using encryption::ListBytes;
using encryption::ListSigningKey;
using platform::Bytes;
using platform::OrderedJson;

// Must stay at ten or below: the account index is appended as one digit to "1000000" to fill the
// eight-digit first group of a UUID, so account 7 becomes 10000007 and an index of 10 would make
// the group nine digits long.
constexpr int kAccounts = 8;
constexpr int kDevices = 63;  // with the recovery key, 64 recipients an account
const std::string FAMILY = "30000000-0000-4000-8000-000000000001";

// Gives a repeatable seed, distinct per pair while both numbers fit in a byte: account 1, device 2
// starts 01 02 and the rest is 5a. Devices use 0 to 62; 250 and 251 are taken by the recovery
// seeds.
Bytes seedOf(int account, int device) {
  Bytes seed(32, 0x5a);
  seed[0] = static_cast<std::uint8_t>(account);
  seed[1] = static_cast<std::uint8_t>(device);
  return seed;
}
// With the offset of one, account 0, device 0 starts 01 01 and account 7, device 62 starts 08 3f.
// The recovery key passes 200 as its device, so kDevices must not exceed 200 or key ids would
// repeat.
ListBytes keyIdOf(int account, int device) {
  Bytes id(16, 0x44);
  id[0] = static_cast<std::uint8_t>(account + 1);
  id[1] = static_cast<std::uint8_t>(device + 1);
  return ListBytes(id);
}

class Lists final : public family::ISealLists {
 public:
  explicit Lists(const encryption::RecipientListVerifier& verifier) : verifier_(verifier) {}
  encryption::VerifiedAccount verifyNextAccount(const family::OwnAccountView& own, const encryption::SignedVersion& version,
                                                const std::optional<encryption::RunnerEntry>& runner) const override {
    return verifier_.verifyAccount(own.latest(), version, runner);
  }
  const encryption::RecipientListVerifier& verifier() const override { return verifier_; }

 private:
  const encryption::RecipientListVerifier& verifier_;
};

// A family of eight accounts of 63 devices each, verified, and its 512 recipients.
struct World {
  // Members are built in declaration order, crypto first, because the others are handed it or
  // something made from it. initialize() then runs before the first seed is used.
  World() : codec(crypto), author(codec), keys(crypto), verifier(codec), lists(verifier) {
    crypto->initialize();
    std::vector<encryption::AccountChain> chains;
    for (int a = 0; a < kAccounts; ++a) {
      const ListBytes account(model::uuidToBytes("1000000" + std::to_string(a) + "-0000-4000-8000-000000000001"));
      accounts.push_back(account);
      const ListBytes recoveryId = keyIdOf(a, 200);
      const auto entry = [&](const ListSigningKey& key, int d) {
        return encryption::DeviceEntryKeys{key, ListBytes(crypto->seedKeypair(seedOf(a, d)).publicKey),
                                           ListBytes(Bytes(32, 1))};
      };
      // Genesis needs the signing keys of the first device and of recovery at the same time, so
      // the two lending calls are nested. Recovery takes its signing key from seed 250 and its
      // X25519 public key from seed 251.
      const encryption::SignedVersion genesis =
          keys.withDevice(seedOf(a, 0), keyIdOf(a, 0), [&](const ListSigningKey& device) {
            return keys.withRecovery(seedOf(a, 250), account, recoveryId, [&](const ListSigningKey& recovery) {
              return author.accountGenesis(account, 1, ListBytes(Bytes(16, 0xb0)), entry(device, 0),
                                           {recovery, ListBytes(crypto->seedKeypair(seedOf(a, 251)).publicKey)});
            });
          });
      encryption::AccountChain chain = verifier.genesisChain(genesis, std::nullopt);
      // Starts at 1 because device 0 is already in the genesis. Each addition is authored on
      // chain.latest() with device 0 as signer, so the chain must be extended before the next
      // pass; 62 passes give 63 devices.
      for (int d = 1; d < kDevices; ++d) {
        const encryption::SignedVersion next =
            keys.withDevice(seedOf(a, 0), keyIdOf(a, 0), [&](const ListSigningKey& signer) {
              return keys.withDevice(seedOf(a, d), keyIdOf(a, d), [&](const ListSigningKey& added) {
                return author.deviceAdd(chain.latest(), entry(added, d), signer);
              });
            });
        chain = verifier.extendChain(chain, next, std::nullopt);
      }
      chains.push_back(chain);
      for (const auto& device : chain.latest().state.devices) {
        recipients.push_back(OrderedJson{{"key_id", model::uuidFromBytes(device.keyId.view())},
                                         {"kind", 1},
                                         {"public_key", platform::toHex(device.x25519.view())}});
      }
      const auto& recovery = chain.latest().state.recovery;
      recipients.push_back(OrderedJson{{"key_id", model::uuidFromBytes(recovery.keyId.view())},
                                       {"kind", 3},
                                       {"public_key", platform::toHex(recovery.x25519.view())}});
    }
    encryption::AccountChains held(chains);
    const ListBytes familyId(model::uuidToBytes(FAMILY));
    // The founder enters with its final head, while the other seven start as PENDING and are
    // accepted one at a time below.
    std::vector<encryption::Member> members{{accounts[0], chains[0].latest().head}};
    for (int a = 1; a < kAccounts; ++a) members.push_back({accounts[a], encryption::Head::PENDING});
    const auto founder = [&](auto&& block) { return keys.withDevice(seedOf(0, 0), keyIdOf(0, 0), block); };
    std::optional<encryption::VerifiedFamily> family = verifier.verifyFamily(
        std::nullopt, founder([&](const ListSigningKey& key) { return author.familyGenesis(familyId, 2, members, accounts[0], key); }),
        held);
    // Each family version is authored on the one just verified, so the result must be stored
    // before the next pass. The seven passes cover accounts 1 to 7.
    for (int a = 1; a < kAccounts; ++a) {
      family = verifier.verifyFamily(family, founder([&](const ListSigningKey& key) {
                                       return author.memberReaccept(*family, accounts[a], chains[a].latest().head,
                                                                    accounts[0], key);
                                     }),
                                     held);
    }
    own = family::OwnAccountView{accounts[0], 1, family::ListSync::CURRENT, chains[0], false};
    view = family::FamilyView{familyId, family::ListSync::CURRENT, family, held, false, {}};
  }

  family::SealPermit permit() const {
    std::vector<encryption::Recipient> server = family::SetupLists::parseRecipients(recipients);
    return family::SealPermit::check(family::seal_target::FamilySpace{server, {}}, own, view, lists);
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  encryption::RecipientListCodec codec;
  encryption::RecipientListAuthor author;
  encryption::ListSigningKeys keys;
  encryption::RecipientListVerifier verifier;
  // Holds a reference to verifier, so it must be declared after it, and a copied World would have
  // lists pointing into the old object.
  Lists lists;
  std::vector<ListBytes> accounts;
  OrderedJson recipients = OrderedJson::array();
  family::OwnAccountView own;
  family::FamilyView view;
};

// Built once, on the first call, and shared by both benchmarks. They call it ahead of their timed
// loops, which keeps the cost of authoring and verifying the chains out of the results.
World& world() {
  static World made;
  return made;
}

void BM_PrepareEpoch(benchmark::State& state) {
  World& w = world();
  // The crypto box is the one collaborator given, so this works only as long as prepareEpoch needs
  // none of the null ones. The permit is made before the loop so that its check is not timed.
  family::SpaceKeysRepo repo(nullptr, nullptr, w.crypto, nullptr, nullptr);
  const family::SealPermit permit = w.permit();
  for (auto _ : state) benchmark::DoNotOptimize(repo.prepareEpoch(FAMILY, 0, 1, w.recipients, permit));
}
BENCHMARK(BM_PrepareEpoch)->Unit(benchmark::kMillisecond);

void BM_SealsThroughTheCodec(benchmark::State& state) {
  World& w = world();
  encryption::SpaceKeyEnvelopeCodec envelopes(w.crypto);
  // Contexts and public keys are decoded up front, so JSON and hex parsing stay out of the timed
  // loop and the baseline measures key generation, sealing and wiping.
  std::vector<std::pair<encryption::SpaceKeyEnvelopeContext, Bytes>> targets;
  for (const OrderedJson& recipient : w.recipients) {
    const int kind = recipient.at("kind").get<int>();
    targets.emplace_back(encryption::SpaceKeyEnvelopeContext(FAMILY, 1, recipient.at("key_id").get<std::string>(),
                                                             static_cast<encryption::SpaceKeyRecipientKind>(kind)),
                         platform::fromHex(recipient.at("public_key").get<std::string>()));
  }
  for (auto _ : state) {
    Bytes key = w.crypto->randomBytes(32);
    for (const auto& [context, publicKey] : targets) benchmark::DoNotOptimize(envelopes.seal(context, key, publicKey));
    w.crypto->wipe(key);
  }
}
BENCHMARK(BM_SealsThroughTheCodec)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorla::family::space_keys_bench_test
