#pragma once
// What the own account list is to name when the family's runner is admitted to the personal
// space: the runner's personal recipient and the runner's proof of it. Built while approving,
// handed to the own-list change and not kept.

#include <boost/describe.hpp>

#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::family {

struct RunnerPersonalGrant {
  encryption::RunnerPersonal entry;
  encryption::ListBytes proof;

  bool operator==(const RunnerPersonalGrant&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerPersonalGrant, (), (entry, proof))

}  // namespace vorla::family
