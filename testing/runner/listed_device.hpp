#pragma once
// A runner test device as its account's signed list names it, held by the list stand-in as the
// backend holds the lists once the account bootstrapped (and founded a family).

#include <memory>
#include <optional>
#include <string>

#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/model/uuid.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/runner/runner_test_device.hpp"
#include "testing/space/space_record_factory.hpp"

namespace vorla::localservices {

// The account's list (incarnation 1) naming the device; with a family id, also the list of the
// family the account founded with that device, and the family recorded for the account.
inline void listDevice(ListStandIn& lists, const std::string& accountId, const RunnerTestDevice& device,
                       const std::optional<std::string>& familyId = std::nullopt) {
  SpaceRecordFactory factory(std::make_shared<encryption::LibsodiumCryptoBox>());
  const TestDevice named{accountId, platform::randomUuidV4(), device.keyId(), device.seed()};
  lists.seed(encryption::ListKind::ACCOUNT, encryption::ListBytes(model::uuidToBytes(accountId)), 1,
             {factory.accountGenesis(named)});
  if (!familyId) return;
  lists.seed(encryption::ListKind::FAMILY, encryption::ListBytes(model::uuidToBytes(*familyId)), 1,
             factory.familyVersions(*familyId, 1, factory.accountList(named), {}, named, std::nullopt));
  lists.family(accountId, ListStandIn::Family{*familyId, "2026-01-01T00:00:00Z", {accountId}, {}});
}

}  // namespace vorla::localservices
