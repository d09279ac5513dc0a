#include "shared/family/identity/device_identity_store.hpp"

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

constexpr const char* kBorrowChanged = "This device's identity changed during the borrow";
constexpr std::string_view kNilId = "00000000-0000-0000-0000-000000000000";

// Zeroes a lent seed on every way out of the operation that decoded it.
class SeedRelease {
 public:
  SeedRelease(platform::Bytes& seed, const DeviceIdentityStore::SeedObserver& observer)
      : seed_(seed), observer_(observer) {}
  ~SeedRelease() {
    platform::wipe(std::span<std::uint8_t>(seed_));
    if (observer_) observer_(seed_);
  }
  SeedRelease(const SeedRelease&) = delete;
  SeedRelease& operator=(const SeedRelease&) = delete;

 private:
  platform::Bytes& seed_;
  const DeviceIdentityStore::SeedObserver& observer_;
};

// A text that held secret material, zeroed when it goes.
struct WipedText {
  std::string text;
  ~WipedText() { platform::wipe(text); }
};

}  // namespace

DeviceIdentityStore::DeviceIdentityStore(std::shared_ptr<lumar::ISecureStorage> storage,
                                         std::shared_ptr<encryption::ICryptoBox> crypto,
                                         std::shared_ptr<lumar::JsonCodec> json,
                                         std::shared_ptr<account::IAccountStatusRepo> status,
                                         AccountSource currentAccount, AccountSource heldAccount)
    : storage_(std::move(storage)),
      crypto_(std::move(crypto)),
      json_(std::move(json)),
      status_(std::move(status)),
      currentAccount_(std::move(currentAccount)),
      heldAccount_(std::move(heldAccount)) {}

model::codec::RecordJson DeviceIdentityStore::records() const {
  return model::codec::RecordJson(model::codec::JsonConfig{.ignoreUnknownKeys = json_->settings().ignoreUnknownKeys,
                                                           .encodeDefaults = json_->settings().encodeDefaults,
                                                           .explicitNulls = json_->settings().explicitNulls});
}

void DeviceIdentityStore::requireAccount(const std::string& accountId, const AccountSource& source) const {
  if (model::canonicalUuid(accountId) != accountId) throw platform::IllegalArgumentError();
  if (accountId == kNilId) throw platform::IllegalArgumentError();
  const std::optional<std::string> signedIn = source();
  if (!signedIn || *signedIn != accountId) throw platform::IllegalStateError();
}

std::optional<LocalSetupIdentity> DeviceIdentityStore::readIdentity(const std::string& accountId) {
  requireAccount(accountId, currentAccount_);
  return keptIdentity(accountId);
}

std::optional<LocalSetupIdentity> DeviceIdentityStore::keptIdentity(const std::string& accountId) {
  std::optional<std::string> stored = storage_->retrieveString(keyOf(accountId));
  if (!stored) return std::nullopt;
  WipedText text{std::move(*stored)};
  return records().decodeFromString<LocalSetupIdentity>(text.text);
}

void DeviceIdentityStore::writeIdentity(const std::string& accountId, const LocalSetupIdentity& identity) {
  requireAccount(accountId, currentAccount_);
  WipedText text{json_->encode(records().encodeToJson(identity))};
  storage_->storeString(keyOf(accountId), text.text);
}

void DeviceIdentityStore::forget(const std::string& accountId) { storage_->deleteItem(keyOf(accountId)); }

std::optional<model::account_access::SpaceReady> DeviceIdentityStore::keptOwner(const std::string& accountId) {
  requireAccount(accountId, heldAccount_);
  std::optional<LocalSetupIdentity> kept = keptIdentity(accountId);
  if (!kept || !kept->confirmed) return std::nullopt;
  return model::account_access::SpaceReady{accountId, kept->deviceKeyId, kept->personalSpaceId};
}

std::optional<LocalSetupIdentity> DeviceIdentityStore::lockedRead(const std::string& accountId) {
  return lock_.withLock([&] { return readIdentity(accountId); });
}

LocalSetupIdentity DeviceIdentityStore::requireStored(const std::string& accountId) {
  std::optional<LocalSetupIdentity> identity = lockedRead(accountId);
  if (!identity) throw platform::NullValueError();
  return std::move(*identity);
}

void DeviceIdentityStore::checkSeed(const LocalSetupIdentity& identity, platform::Bytes& into) {
  crypto_->initialize();
  into = platform::fromBase64(identity.deviceSeed);
  encryption::CryptoKeyPair pair = crypto_->seedKeypair(into);
  const bool matches = platform::toHex(pair.publicKey) == identity.devicePublicKey;
  crypto_->wipe(pair.secretKey);
  if (!matches) throw platform::IllegalStateError();
}

void DeviceIdentityStore::lendDevice(const std::string& accountId, bool fresh, const Block& block) {
  const LocalSetupIdentity first = requireStored(accountId);
  requireAccount(accountId, currentAccount_);
  const account::ExpectedDevice expected{first.deviceKeyId, first.devicePublicKey, first.personalSpaceId};
  if (fresh) {
    status_->requireFresh(accountId, expected);
  } else {
    status_->confirmActive(accountId, expected, account::IAccountStatusRepo::MAX_AGE);
  }
  const std::optional<LocalSetupIdentity> second = lockedRead(accountId);
  if (!second || *second != first) throw platform::IllegalStateError(kBorrowChanged);

  FamilyDeviceIdentity device{accountId, first.personalSpaceId, first.deviceKeyId, {}};
  {
    SeedRelease release(device.seed, seedObserver_);
    checkSeed(first, device.seed);
    lendIdentity(device, block);
  }
  if (fresh) status_->forget(accountId);
  const std::optional<LocalSetupIdentity> third = lockedRead(accountId);
  if (!third || *third != first) throw platform::IllegalStateError(kBorrowChanged);
}

void DeviceIdentityStore::withDeviceErased(const std::string& accountId, const Block& block) {
  lendDevice(accountId, false, block);
}

void DeviceIdentityStore::withDeviceLeavingErased(const std::string& accountId, const Block& block) {
  lendDevice(accountId, true, block);
}

void DeviceIdentityStore::withFreshDeviceErased(const std::string& accountId, const Block& block) {
  lendDevice(accountId, true, block);
}

void DeviceIdentityStore::withServedReadErased(const std::string& accountId, const Read& read, const Block& block) {
  const LocalSetupIdentity first = requireStored(accountId);
  const ServingDevice served = read();
  requireAccount(accountId, currentAccount_);
  FamilyDeviceIdentity device{accountId, first.personalSpaceId, first.deviceKeyId, {}};
  served.requireServes(device);
  {
    SeedRelease release(device.seed, seedObserver_);
    checkSeed(first, device.seed);
    lendIdentity(device, block);
  }
  const std::optional<LocalSetupIdentity> after = lockedRead(accountId);
  if (!after || *after != first) throw platform::IllegalStateError();
}

void DeviceIdentityStore::withPendingDeviceErased(const std::string& accountId, const std::string& deviceKeyId,
                                                  const std::string& devicePublicKey, const PendingBlock& block) {
  const LocalSetupIdentity identity = requireStored(accountId);
  if (identity.deviceKeyId != deviceKeyId || identity.devicePublicKey != devicePublicKey) {
    throw platform::IllegalStateError();
  }
  platform::Bytes seed;
  SeedRelease release(seed, seedObserver_);
  checkSeed(identity, seed);
  block(identity.deviceKeyId, seed);
}

void DeviceIdentityStore::withSeedErased(const LocalSetupIdentity& identity, const SeedBlock& block) {
  platform::Bytes seed;
  SeedRelease release(seed, seedObserver_);
  seed = platform::fromBase64(identity.deviceSeed);
  block(seed);
}

}  // namespace vorla::family
