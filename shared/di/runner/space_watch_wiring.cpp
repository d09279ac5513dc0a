// The hub that fans out authority events to whoever follows them.
#include "shared/di/runner/runner_wiring.hpp"

namespace vorla::di::runner_wiring {

std::shared_ptr<space::AuthorityEventHub> makeAuthorityEventHub(Container&) {
  // Up to 64 undelivered events per collector; the oldest goes first when it is full.
  return std::make_shared<space::AuthorityEventHub>(64);
}

}  // namespace vorla::di::runner_wiring
