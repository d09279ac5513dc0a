#pragma once
// The base of every shared view model: it records one screen view when the view model is
// created. Each concrete view model exposes its own state stream and actions.

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/core/errors.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace lumar {

class SharedViewModel {
 public:
  static constexpr const char* SCREEN_VIEW_EVENT = "screen_view";
  static constexpr const char* PARAM_SCREEN_NAME = "screen_name";
  static constexpr const char* PARAM_SCREEN_CLASS = "screen_class";

  virtual ~SharedViewModel() = default;
  SharedViewModel(const SharedViewModel&) = delete;
  SharedViewModel& operator=(const SharedViewModel&) = delete;

  const std::shared_ptr<IAnalyticsService>& analytics() const { return analytics_; }
  const std::string& screenName() const { return screenName_; }

  // The simple name of a view-model type, for the `screenClass` argument.
  template <class T>
  static std::string screenClassOf() {
    return platform::demangledShortName(typeid(T).name());
  }

 protected:
  // A base constructor cannot see the concrete type, so the subclass passes its own class
  // name (see screenClassOf); a blank one or one that is no plain name logs "Unknown".
  SharedViewModel(std::string screenName, std::shared_ptr<IAnalyticsService> analytics, std::string_view screenClass);

 private:
  std::string screenName_;
  std::shared_ptr<IAnalyticsService> analytics_;
};

// The base of view models of screens inside a multi-step flow or sheet.
class FlowSharedViewModel : public SharedViewModel {
 public:
  // Cancels the work in flight and puts the screen state back to its initial value.
  virtual void reset() = 0;

 protected:
  using SharedViewModel::SharedViewModel;
};

}  // namespace lumar
