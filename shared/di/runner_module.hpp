#pragma once
// The runner module: the family's runner, its trust and sessions, the account's spaces and
// records, conversations and the chat repository, each a singleton of the process container.
// The common module includes it.

#include <memory>

#include "platform/di/container.hpp"

namespace vorla::di {

// Made once, on first read.
const std::shared_ptr<platform::Module>& runnerModule();

}  // namespace vorla::di
