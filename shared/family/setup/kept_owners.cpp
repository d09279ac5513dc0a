/*
 * Feeds each distinct signed-in id to a lookup job of its own inside a channel flow, and turns the
 * results into a state stream. At most one lookup is current at a time.
 */
#include "shared/family/setup/kept_owners.hpp"

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"

namespace vorla::family {

platform::StateStream<KeptOwnerPtr> keptOwners(std::shared_ptr<IAccountSetupRepo> setup,
                                               const platform::StateStream<std::optional<std::string>>& signedIn,
                                               const platform::Scope& scope) {
  auto ownerOf = [setup](const std::optional<std::string>& accountId) -> KeptOwnerPtr {
    if (!accountId) return nullptr;
    try {
      std::optional<model::account_access::SpaceReady> kept = setup->keptOwner(*accountId);
      if (!kept) return nullptr;
      return std::make_shared<const model::AccountAccessState>(*std::move(kept));
    } catch (const platform::CancellationError&) {
      throw;
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  platform::Flow<KeptOwnerPtr> owners = platform::channelFlow<KeptOwnerPtr>(
      [ids = platform::distinct(signedIn.asFlow()), ownerOf](platform::ProducerScope<KeptOwnerPtr>& out) {
        std::shared_ptr<platform::Job> inner;
        ids.collect([&](const std::optional<std::string>& accountId) {
          if (inner) {
            inner->cancel("Superseded by a newer signed-in account");
            // Cancelling only asks the old job to stop. Waiting for its end before the next launch
            // keeps its result from arriving after the newer one.
            inner->joinNonCancellable();
          }
          inner = out.launch([accountId, &ownerOf, &out] {
            KeptOwnerPtr owner = ownerOf(accountId);
            // A lookup superseded while it ran never reaches the stream.
            platform::ensureActive();
            out.send(owner);
          });
        });
      });
  return platform::stateIn(std::move(owners), scope, KeptOwnerPtr());
}

}  // namespace vorla::family
