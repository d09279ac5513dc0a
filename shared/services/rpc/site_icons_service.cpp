/*
 * Fetches site icons with one authenticated POST to the web search address, leaving client lookup,
 * token and transport to the shared caller.
 */
#include "shared/services/rpc/site_icons_service.hpp"

namespace vorla::services {

SiteIconsService::SiteIconsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                   std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config,
                                   WebToolAppInfoSource app, std::chrono::milliseconds timeout)
    : caller_(std::move(httpClient), std::move(tokens), std::move(config), std::move(app), timeout) {}

model::dto::SiteIconMap SiteIconsService::icons(const std::vector<std::string>& hosts) {
  // The token is obtained before anything is posted, with the error for a missing sign-in supplied
  // here.
  auto token = caller_.requireToken(WebToolException("auth_required", "Sign in to load icons."));
  auto data = caller_.post<model::dto::SiteIconsData>(caller_.config().webSearchUrl, model::dto::SiteIconsRequest{hosts},
                                                      token);
  // Callers cannot tell absent data from a reply that holds no icons.
  return data ? data->icons : model::dto::SiteIconMap{};
}

}  // namespace vorla::services
