#pragma once
// The contract through which a flow answers the user interface's back, dismissal and pop
// requests and publishes whether those are blocked. Offered for flows to implement.

#include <boost/describe.hpp>

#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_back_result.hpp"

namespace lumar {

template <class Destination>
struct FlowNavigationState {
  std::vector<Destination> destinations;  // what the flow presents now
  bool isBackBlocked = false;
  bool isDismissalBlocked = false;

  bool operator==(const FlowNavigationState&) const = default;
  BOOST_DESCRIBE_CLASS(FlowNavigationState, (), (destinations, isBackBlocked, isDismissalBlocked), (), ())
};

template <class Destination>
class IFlowNavigation {
 public:
  virtual ~IFlowNavigation() = default;
  virtual platform::StateStream<FlowNavigationState<Destination>> navigationState() const = 0;
  // `visitId` is the visit of the screen that asks.
  virtual FlowBackResult requestBack(const std::string& visitId) = 0;
  virtual FlowBackResult requestDismiss(const std::string& visitId) = 0;
  virtual FlowBackResult requestPop(const std::string& visitId, const std::string& toVisitId) = 0;
};

}  // namespace lumar
