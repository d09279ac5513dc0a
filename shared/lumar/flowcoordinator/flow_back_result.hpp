#pragma once
// The foundation's answer to a back, dismissal or pop request (see IFlowNavigation). The
// application's flows answer with a type of their own; this one belongs to the contract here.

#include <boost/describe.hpp>

namespace lumar {

enum class FlowBackResult {
  NAVIGATED,             // carried out; the flow moved
  CONFIRM_CANCELLATION,  // would cancel the flow; the user must confirm first; nothing moved
  BLOCKED,               // back or dismissal is refused at the moment; nothing moved
  AT_ROOT,               // nothing to go back to; nothing moved
  STALE,                 // names a visit that is no longer current; nothing moved
};
BOOST_DESCRIBE_ENUM(FlowBackResult, NAVIGATED, CONFIRM_CANCELLATION, BLOCKED, AT_ROOT, STALE)

}  // namespace lumar
