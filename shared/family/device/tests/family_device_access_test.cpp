/*
 * Checks that a lent seed is zeroed on return and on exception, that a served device matches by
 * exact text, and that the typed lending wrappers carry results and read data through the erased
 * calls. LendingAccess stands in for a store: its overrides go through lendOnce, which lends a
 * local identity and records what the seed looks like afterwards. The fixed account, key and space
 * ids make up the identity the cases are compared with.
 */
#include "shared/family/device/family_device_access.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/core/values.hpp"

namespace vorla::family::family_device_access_test {
namespace {

constexpr const char* kAccount = "a0000000-0000-4000-8000-000000000001";
constexpr const char* kKey = "d0000000-0000-4000-8000-000000000001";
constexpr const char* kSpace = "b0000000-0000-4000-8000-000000000001";

FamilyDeviceIdentity identity() { return FamilyDeviceIdentity{kAccount, kSpace, kKey, platform::Bytes(32, 7)}; }

TEST(FamilyDeviceIdentityTest, PrintsRedactedAndLosesItsSeedWhenTheBlockEnds) {
  FamilyDeviceIdentity device = identity();
  EXPECT_EQ(platform::toText(device), "FamilyDeviceIdentity(REDACTED)");
  EXPECT_EQ(lendIdentity(device, [](const FamilyDeviceIdentity& d) { return d.seed.at(0); }), 7);
  // The wipe overwrites the bytes but keeps the length, so the seed compares equal to 32 zeros and
  // not to an empty buffer.
  EXPECT_EQ(device.seed, platform::Bytes(32, 0));

  // The first lending zeroed the seed, so a new identity is needed for the exception case to show
  // anything.
  device = identity();
  EXPECT_THROW(lendIdentity(device, [](const FamilyDeviceIdentity&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(device.seed, platform::Bytes(32, 0));
}

TEST(ServingDeviceTest, ServesTextAndHash) {
  const ServingDevice full{kAccount, kKey, std::string(kSpace)};
  const ServingDevice anySpace{kAccount, kKey, std::nullopt};
  EXPECT_EQ(platform::toText(full),
            std::string("ServingDevice(accountId=") + kAccount + ", deviceKeyId=" + kKey + ", personalSpaceId=" +
                kSpace + ")");
  EXPECT_EQ(platform::toText(anySpace),
            std::string("ServingDevice(accountId=") + kAccount + ", deviceKeyId=" + kKey + ", personalSpaceId=null)");

  struct Case {
    const char* name;
    ServingDevice device;
    bool serves;
  };
  // Matching compares strings, not parsed UUIDs, which is why the upper-case account row is
  // refused although it names the same UUID.
  const Case cases[] = {
      {"same device", full, true},
      {"no personal space matches any", anySpace, true},
      {"another account", {"a0000000-0000-4000-8000-000000000002", kKey, std::string(kSpace)}, false},
      {"account in upper case", {"A0000000-0000-4000-8000-000000000001", kKey, std::string(kSpace)}, false},
      {"another key", {kAccount, "d0000000-0000-4000-8000-000000000002", std::string(kSpace)}, false},
      {"another space", {kAccount, kKey, std::string("b0000000-0000-4000-8000-000000000002")}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.device.serves(kAccount, kKey, kSpace), c.serves) << c.name;
    if (c.serves) {
      EXPECT_NO_THROW(c.device.requireServes(identity())) << c.name;
    } else {
      try {
        c.device.requireServes(identity());
        ADD_FAILURE() << c.name;
      } catch (const platform::IllegalStateError& e) {
        EXPECT_STREQ(e.what(), "History was served for another device") << c.name;
      }
    }
  }

  const std::hash<std::string> text;
  EXPECT_EQ(anySpace.hashCode(), 31 * (31 * text(kAccount) + text(kKey)));
  EXPECT_EQ(full.hashCode(), 31 * (31 * text(kAccount) + text(kKey)) + text(kSpace));
  // An absent space matches any space in serves(), but equality still tells it from a set one. The
  // repeated full collapses into one entry and anySpace stays separate, giving 2.
  std::unordered_set<ServingDevice> set{full, full, anySpace};
  EXPECT_EQ(set.size(), 2u);
}

// Lends a copy of one identity and wipes it, as the store does.
class LendingAccess final : public IFamilyDeviceAccess {
 public:
  void withDeviceErased(const std::string&, const Block& block) override { lendOnce(block); }
  void withDeviceLeavingErased(const std::string&, const Block& block) override { lendOnce(block); }
  void withFreshDeviceErased(const std::string&, const Block& block) override { lendOnce(block); }
  void withServedReadErased(const std::string&, const Read& read, const Block& block) override {
    // The read runs and is checked before anything is lent, so a mismatch throws without the block
    // being called.
    read().requireServes(identity());
    lendOnce(block);
  }
  platform::Bytes lastSeed;

 private:
  void lendOnce(const Block& block) {
    FamilyDeviceIdentity lent = identity();
    try {
      lendIdentity(lent, block);
    } catch (...) {
      // By the time the handler runs, unwinding has left lendIdentity and its wipe has finished,
      // so this copy shows the seed as the borrower's exception left it.
      lastSeed = lent.seed;
      throw;
    }
    lastSeed = lent.seed;
  }
};

TEST(FamilyDeviceAccessTest, TypedWrappersKeepResultAndDataTypes) {
  LendingAccess access;
  // The lambda returns keyId by value, so the result outlives the lent identity, which is gone
  // when the wrapper returns.
  EXPECT_EQ(access.withDevice(kAccount, [](const FamilyDeviceIdentity& d) { return d.keyId; }), kKey);
  EXPECT_EQ(access.lastSeed, platform::Bytes(32, 0));
  int calls = 0;
  // A block without a result takes the void branch of lend, where there is no stored result to
  // check.
  access.withFreshDevice(kAccount, [&](const FamilyDeviceIdentity&) { ++calls; });
  EXPECT_EQ(calls, 1);

  auto served = access.withServedRead(
      kAccount, [] { return std::pair{ServingDevice{kAccount, kKey, std::nullopt}, std::string("page")}; },
      [](const FamilyDeviceIdentity& d, std::string data) { return data + "@" + d.personalSpaceId; });
  EXPECT_EQ(served, std::string("page@") + kSpace);

  // The key id ends in 9 instead of 1, so requireServes throws even though the absent space would
  // match.
  EXPECT_THROW(access.withServedRead(
                   kAccount,
                   [] { return std::pair{ServingDevice{kAccount, "d0000000-0000-4000-8000-000000000009", {}}, 1}; },
                   [](const FamilyDeviceIdentity&, int) { return 0; }),
               platform::IllegalStateError);
  // The explicit int return type selects the branch of lend that stores a result; the exception
  // must pass through it unchanged.
  EXPECT_THROW(access.withDeviceLeaving(kAccount, [](const FamilyDeviceIdentity&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(access.lastSeed, platform::Bytes(32, 0));
}

}  // namespace
}  // namespace vorla::family::family_device_access_test
