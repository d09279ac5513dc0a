/*
 * Builds one dependency-injection module on the first call and hands that same instance to later
 * callers. Its client definition resolves the network-status repository defined before it and
 * installs a hook that consults that repository before requests go out.
 */
#include "shared/di/network_module.hpp"

#include "platform/http/http_client.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/di/lumar_module.hpp"
#include "shared/services/rpc/simulated_offline.hpp"

namespace vorla::di {

using platform::Container;

const std::shared_ptr<platform::Module>& networkModule() {
  static const std::shared_ptr<platform::Module> module = [] {
    auto m = platform::Module::create();
    m->single<inference::INetworkStatusRepo>(
        [](Container& c) {
          return std::make_shared<inference::NetworkStatusRepo>(true, c.propertyOr<bool>(SIMULATE_OFFLINE_PROPERTY, false));
        },
        {}, true);
    m->single<platform::HttpClient>([](Container& c) {
      // Copied into the hook below, so the repository lives at least as long as the hook that asks
      // it.
      auto status = c.get<inference::INetworkStatusRepo>();
      auto client = c.get<platform::HttpClient>(lumar::LumarQualifiers::DefaultHttpClient);
      // Read per request: switching the simulation takes effect on the next one.
      services::failWhileOffline(*client, [status] { return status->isSimulatingOffline().value(); });
      return client;
    });
    return m;
  }();
  return module;
}

}  // namespace vorla::di
