#pragma once
// The runner module: the family's runner, its trust and sessions, the account's spaces and
// records, conversations and the chat repository, each a singleton of the process container.
// The common module includes it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/di/runner_native_call.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/own_writes.hpp"

namespace vorla::di {

// Made once, on first read.
const std::shared_ptr<platform::Module>& runnerModule();

// The runner client library the verified runner transport calls. The application binds the
// library's exported functions before the container starts; the transport reads them at its
// first request and fails that request with IllegalStateError "The runner library is not
// bound." when nothing was bound.
void bindRunnerLibrary(const RunnerLibraryFunctions& functions);

// The current account access value, read once, when it is SpaceReady (the value itself, so
// that callers may compare it by identity); otherwise IllegalArgumentError "Unlock your
// account first". Never waits for a later value.
account::AccountAccessStatePtr spaceReadyRead(const platform::StateStream<account::AccountAccessStatePtr>& access);

// A space-ready read's account and personal space with `familyId`. A present family id must
// be in canonical form and differ from the personal space, else IllegalArgumentError "Failed
// requirement."; one that is no identifier at all fails as model::canonicalUuid does.
space::ConversationHistoryAccess historyAccess(const platform::StateStream<account::AccountAccessStatePtr>& access,
                                               const std::optional<std::string>& familyId);

// The own-write reporter over `container`: at each call it looks the space watcher up and has
// it note the account's own write, then tells the conversation list, so that an echo of the
// write is never taken for another device's change. Blocks while the list applies it.
std::function<void(const std::string& accountId, const space::OwnWrite& write)> ownWrites(
    platform::Container& container);

}  // namespace vorla::di
