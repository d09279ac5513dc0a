#include "shared/account/status/account_refresh.hpp"

#include "platform/core/values.hpp"

namespace vorla::account {

std::string toText(const RefreshCause& cause) {
  return std::visit([](const auto& value) { return platform::toText(value); }, cause);
}

}  // namespace vorla::account
