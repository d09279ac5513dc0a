#pragma once
// Real signed account and family lists, written by the list author, a list store over a file
// keychain, and the procedures' stand-in on the local backend signed in as one account.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/family/lists/account_chain_sync.hpp"
#include "shared/family/lists/list_writer.hpp"
#include "shared/family/lists/server_lists.hpp"
#include "shared/family/tests/storage_fixture.hpp"
#include "shared/model/uuid.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "testing/lists/list_stand_in.hpp"

namespace vorla::family::testing {

using encryption::AccountChain;
using encryption::Head;
using encryption::ListBytes;
using encryption::ListKind;
using encryption::ListSigningKey;
using encryption::SignedVersion;
using platform::Bytes;

// One account list written version by version; device n has seed n and key id d0+n.
class AuthoredAccount {
 public:
  // The genesis needs the device key and the recovery key at once, and each is handed out only
  // inside a callback, hence the nesting. It does not go through `append`, which needs a chain to
  // extend. `recoveryByte` changes only the recovery key id: the seeds stay 32 bytes of 200 and of
  // 150, so two accounts can share recovery keys under different ids.
  AuthoredAccount(std::shared_ptr<encryption::LibsodiumCryptoBox> crypto, ListBytes accountId,
                  std::uint32_t incarnation = 1, std::uint8_t firstDevice = 1, std::uint8_t recoveryByte = 0xe0)
      : crypto_(crypto),
        codec_(crypto),
        author_(codec_),
        keys_(crypto),
        verifier_(codec_),
        recoveryByte_(recoveryByte),
        id(std::move(accountId)) {
    const std::uint8_t n = firstDevice;
    versions.push_back(keys_.withDevice(Bytes(32, n), keyId(n), [&](const ListSigningKey& device) {
      return keys_.withRecovery(Bytes(32, 200), id, recoveryKeyId(), [&](const ListSigningKey& recovery) {
        return author_.accountGenesis(id, incarnation, personalSpaceId(), entry(device, n),
                                      encryption::RecoveryEntryKeys{recovery, recoveryX25519()});
      });
    }));
    chain_.emplace(verifier_.genesisChain(versions.back(), std::nullopt));
    signer = n;
  }

  // Sixteen equal bytes of 0x20 + n, so device 1 has sixteen bytes of 0x21 and device 2 sixteen of
  // 0x22. The id depends only on n, so device 1 of two accounts has the same id and the same keys.
  static ListBytes keyId(std::uint8_t n) { return ListBytes(Bytes(16, static_cast<std::uint8_t>(0x20 + n))); }
  ListBytes recoveryKeyId() const { return ListBytes(Bytes(16, recoveryByte_)); }
  ListBytes x25519(std::uint8_t n) const { return ListBytes(crypto_->seedKeypair(Bytes(32, n)).publicKey); }
  ListBytes recoveryX25519() const { return ListBytes(crypto_->seedKeypair(Bytes(32, 150)).publicKey); }

  // Adds device `added`, signed by the first device.
  const SignedVersion& addDevice(std::uint8_t added) {
    // The new version builds on the chain's latest one. The signer's key is the outer callback and
    // the added device's key the inner one, as authoring needs both alive together.
    return append(keys_.withDevice(Bytes(32, signer), keyId(signer), [&](const ListSigningKey& signing) {
      return keys_.withDevice(Bytes(32, added), keyId(added), [&](const ListSigningKey& device) {
        return author_.deviceAdd(chain_->latest(), entry(device, added), signing);
      });
    }));
  }
  // Adds device `added`, signed by the recovery key.
  const SignedVersion& addDeviceByRecovery(std::uint8_t added) {
    // Same as `addDevice` apart from the signing key, so no listed device has to take part. The
    // recovery seed must match the one used at genesis.
    return append(keys_.withRecovery(Bytes(32, 200), id, recoveryKeyId(), [&](const ListSigningKey& recovery) {
      return keys_.withDevice(Bytes(32, added), keyId(added), [&](const ListSigningKey& device) {
        return author_.deviceAdd(chain_->latest(), entry(device, added), recovery);
      });
    }));
  }
  // A version setting `entry` as the personal runner, signed by the first device and not yet
  // part of the chain (`accept` adds it once it is committed).
  SignedVersion runnerPersonalSet(const encryption::RunnerPersonal& entry, const ListBytes& proof) const {
    // Built on the latest version at this moment. Adding another version before `accept` would
    // leave this one following a version that is no longer the latest.
    return keys_.withDevice(Bytes(32, signer), keyId(signer), [&](const ListSigningKey& signing) {
      return author_.runnerPersonalSet(chain_->latest(), entry, proof, signing);
    });
  }
  // Appends a version written elsewhere, verified against the family's runner.
  const SignedVersion& accept(SignedVersion version, const std::optional<encryption::RunnerEntry>& familyRunner) {
    // The family's runner is passed on to the verifier. The device additions above leave it empty.
    return append(std::move(version), familyRunner);
  }
  // The personal space named at genesis.
  static ListBytes personalSpaceId() { return ListBytes(Bytes(16, 0xb0)); }

  // Versions up to `count` in all, each adding the next device.
  void grow(std::size_t count) {
    // With signer 1 and only the genesis present, n starts at 1 + 1 = 2, so `grow(3)` adds devices
    // 2 and 3. This counts on earlier devices having been added in sequence; a device added out of
    // turn could be met again. A `count` already reached does nothing.
    for (std::uint8_t n = static_cast<std::uint8_t>(signer + versions.size()); versions.size() < count; ++n) addDevice(n);
  }

  // `seq` counts from 1, so sequence 1 is `versions[0]`. `at` throws for a sequence that does not
  // exist, including 0, which wraps to a huge index.
  Head head(std::size_t seq) const { return codec_.head(codec_.decode(versions.at(seq - 1).body.view()), versions.at(seq - 1)); }
  const AccountChain& chain() const { return *chain_; }
  // Both ends are included: `range(2, 3)` copies `versions[1]` and `versions[2]`. Nothing checks
  // the bounds, so `fromSeq` must be at least 1 and `toSeq` at most the number of versions.
  std::vector<SignedVersion> range(std::size_t fromSeq, std::size_t toSeq) const {
    return {versions.begin() + static_cast<std::ptrdiff_t>(fromSeq - 1), versions.begin() + static_cast<std::ptrdiff_t>(toSeq)};
  }

  std::vector<SignedVersion> versions;
  // The device whose key signs `addDevice` and `runnerPersonalSet`; it has to be in the list by
  // then. Changing it also moves the number at which `grow` starts.
  std::uint8_t signer = 1;

 private:
  // The X25519 key comes from the same 32 bytes of n that seed the device's signing key, so one
  // number is enough to rebuild a whole entry.
  encryption::DeviceEntryKeys entry(const ListSigningKey& key, std::uint8_t n) const {
    return encryption::DeviceEntryKeys{key, x25519(n), ListBytes(Bytes(32, n))};
  }
  // Verifies first and stores second, so if the verifier throws, neither the chain nor `versions`
  // has changed. The returned reference points into the vector, and the next append may move its
  // elements, so copy the version if it is needed for longer.
  const SignedVersion& append(SignedVersion version,
                              const std::optional<encryption::RunnerEntry>& familyRunner = std::nullopt) {
    chain_.emplace(verifier_.extendChain(*chain_, version, familyRunner));
    versions.push_back(std::move(version));
    return versions.back();
  }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto_;
  encryption::RecipientListCodec codec_;
  encryption::RecipientListAuthor author_;
  encryption::ListSigningKeys keys_;
  encryption::RecipientListVerifier verifier_;
  std::optional<AccountChain> chain_;
  std::uint8_t recoveryByte_;

 public:
  // Initialized after the other members because it is declared last. No other member's initializer
  // may read it; the constructor body can.
  ListBytes id;
};

class ChainFixture : public StorageFixture, public services::testing_support::RpcFixture {
 protected:
  // Members are set up in declaration order, and later ones are built from earlier ones: `crypto`
  // before `codec`, `store` and `codec` before `writer`, and these before `sync`. The two base
  // classes come first, so `storage`, `backend` and `accountId` are ready. The HTTP client is
  // looked up through `this` whenever the callback runs, not copied here.
  ChainFixture()
      : crypto(initialized()),
        standIn(backend, crypto),
        rpc(std::make_shared<services::AccountRpc>(std::make_shared<services::SupabaseAppRpc>(
            [this] { return http; }, supabase, backend.url(), backend.publishableKey()))),
        listBackend(std::make_shared<SupabaseRecipientListBackend>(rpc)),
        codec(crypto),
        verifier(std::make_shared<encryption::RecipientListVerifier>(codec)),
        store(std::make_shared<RecipientListStore>(storage)),
        notices(std::make_shared<RecipientNoticeStore>(storage)),
        lists(std::make_shared<ServerLists>(listBackend, codec)),
        writer(std::make_shared<ListWriter>(store, codec, notices)),
        sync(std::make_shared<AccountChainSync>(store, codec, verifier, lists, writer, notices)),
        own(ListBytes(model::uuidToBytes(accountId))) {}

  // Static because it runs while the fixture's members are still being built. libsodium has to be
  // initialized before use, so the box is handed on only after that.
  static std::shared_ptr<encryption::LibsodiumCryptoBox> initialized() {
    auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
    crypto->initialize();
    return crypto;
  }

  AuthoredAccount authored(const ListBytes& id, std::uint32_t incarnation = 1, std::uint8_t firstDevice = 1,
                           std::uint8_t recoveryByte = 0xe0) {
    return AuthoredAccount(crypto, id, incarnation, firstDevice, recoveryByte);
  }
  // Stores versions as the anchored list, as an earlier sync would have.
  void keep(const ListBytes& listId, const std::vector<SignedVersion>& versions) {
    // Filed under the signed-in account, with `listId` naming whose list it is, so another
    // account's list can be kept as well. It uses the same writer and store as `sync`, which
    // therefore finds these versions.
    writer->persist(accountId, ListKind::ACCOUNT, listId, versions);
  }
  // The incarnation is part of the lookup. Its default of 1 matches `authored`, so a list authored
  // with another one must be asked for with that number.
  std::optional<StoredList> stored(const ListBytes& listId, std::uint32_t incarnation = 1) {
    return store->load(accountId, ListKind::ACCOUNT, listId, incarnation);
  }
  ListBytes hashOf(const SignedVersion& version) const { return codec.hash(version); }

  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto;
  localservices::ListStandIn standIn;
  std::shared_ptr<services::IAccountRpc> rpc;
  std::shared_ptr<SupabaseRecipientListBackend> listBackend;
  encryption::RecipientListCodec codec;
  std::shared_ptr<encryption::RecipientListVerifier> verifier;
  std::shared_ptr<RecipientListStore> store;
  std::shared_ptr<RecipientNoticeStore> notices;
  std::shared_ptr<ServerLists> lists;
  std::shared_ptr<ListWriter> writer;
  std::shared_ptr<AccountChainSync> sync;
  ListBytes own;
};

}  // namespace vorla::family::testing
