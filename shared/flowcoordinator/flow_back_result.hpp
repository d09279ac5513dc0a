#pragma once
// The answer of the navigation flows to a back or pop request. The foundation has an
// enumeration of the same name for its own contract; this one is what the application's flows
// (login, settings, the root) answer with.

#include <boost/describe.hpp>

namespace vorla::flowcoordinator {

enum class FlowBackResult {
  NAVIGATED,                     // the request moved the flow
  CONFIRM_ACCOUNT_CANCELLATION,  // leaving would cancel the account setup: the user confirms first
  BLOCKED,                       // the flow refuses to move now
  AT_ROOT,                       // nothing to go back to inside the flows
  STALE,                         // the request names a destination that is no longer current
};
BOOST_DESCRIBE_ENUM(FlowBackResult, NAVIGATED, CONFIRM_ACCOUNT_CANCELLATION, BLOCKED, AT_ROOT, STALE)

}  // namespace vorla::flowcoordinator
