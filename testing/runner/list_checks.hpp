#pragma once
// The runner checks what the registry does not know against the signed lists the list stand-in
// holds, as a host reads them from the backend: a device against the account lists (the X25519
// key of its key id), an account's membership against the family list of the family the
// backend records for it (a member only when that list names it), an enrollment against that
// list's runner entry and the account's own list (its personal runner entry).
// Each list is verified from its genesis with the project's verifier, as a reader does.

#include "testing/lists/list_stand_in.hpp"
#include "testing/runner/local_runner.hpp"

namespace vorla::localservices {

// `lists` must outlive the runner's requests.
void readListsOf(LocalRunner& runner, const ListStandIn& lists);

}  // namespace vorla::localservices
