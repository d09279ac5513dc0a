#pragma once
// The account whose setup identity this device keeps, for the signed-in account id as it
// changes: a state stream, none first. A newer signed-in id cancels a lookup still running for
// an older one, so a slow earlier lookup never overwrites the current result; a failing lookup
// shows none and the stream goes on.

#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/family/setup/account_setup_repo.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family {

using KeptOwnerPtr = std::shared_ptr<const model::AccountAccessState>;

// Not blocking; the lookups run in `scope`. A kept owner is a SpaceReady state, else null.
platform::StateStream<KeptOwnerPtr> keptOwners(std::shared_ptr<IAccountSetupRepo> setup,
                                               const platform::StateStream<std::optional<std::string>>& signedIn,
                                               const platform::Scope& scope);

}  // namespace vorla::family
