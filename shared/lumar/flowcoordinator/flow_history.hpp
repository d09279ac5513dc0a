#pragma once
// The visits of a multi-step flow, oldest first. Every change yields a new history with a
// fresh revision, so observers of a state holding it always see a new value; an operation
// that changes nothing returns an equal history with the same revision.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_id.hpp"

namespace lumar {

// One showing of a step. A flow whose steps may be absent uses std::optional as its step type.
template <class Step>
struct FlowVisit {
  Step step;
  std::string id;

  bool operator==(const FlowVisit&) const = default;
  BOOST_DESCRIBE_CLASS(FlowVisit, (), (step, id), (), ())
};

template <class Step>
struct FlowHistory {
  using Visit = FlowVisit<Step>;

  std::vector<Visit> visits;  // the last one is the current visit
  std::string revision = newFlowId();

  bool operator==(const FlowHistory&) const = default;

  static FlowHistory restore(const std::vector<Step>& steps) {
    std::vector<Visit> visits;
    visits.reserve(steps.size());
    for (const Step& step : steps) visits.push_back(Visit{step, newFlowId()});
    return FlowHistory{std::move(visits), newFlowId()};
  }

  std::vector<Step> steps() const {
    std::vector<Step> out;
    out.reserve(visits.size());
    for (const Visit& visit : visits) out.push_back(visit.step);
    return out;
  }

  std::optional<Visit> current() const {
    if (visits.empty()) return std::nullopt;
    return visits.back();
  }

  std::optional<Visit> previous() const {
    if (visits.size() < 2) return std::nullopt;
    return visits[visits.size() - 2];
  }

  bool isCurrent(std::string_view visitId) const { return !visits.empty() && visits.back().id == visitId; }

  FlowHistory push(Step step) const {
    std::vector<Visit> next = visits;
    next.push_back(Visit{std::move(step), newFlowId()});
    return FlowHistory{std::move(next), newFlowId()};
  }

  // Cuts the history back to the first visit with that id; an unknown id or the current
  // visit's id changes nothing.
  FlowHistory popTo(std::string_view visitId) const {
    for (std::size_t i = 0; i < visits.size(); ++i) {
      if (visits[i].id != visitId) continue;
      if (i + 1 == visits.size()) return *this;
      return FlowHistory{std::vector<Visit>(visits.begin(), visits.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                         newFlowId()};
    }
    return *this;
  }

  // Back to the latest visit of the step when there is one, else a new visit of it.
  FlowHistory moveTo(const Step& step) const {
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
      if (it->step == step) return popTo(it->id);
    }
    return push(step);
  }

  BOOST_DESCRIBE_CLASS(FlowHistory, (), (visits, revision), (), ())
};

}  // namespace lumar
