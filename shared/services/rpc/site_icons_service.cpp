#include "shared/services/rpc/site_icons_service.hpp"

namespace vorla::services {

SiteIconsService::SiteIconsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                                   std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config,
                                   WebToolAppInfoSource app, std::chrono::milliseconds timeout)
    : httpFactory_(std::move(httpClient)),
      tokens_(std::move(tokens)),
      config_(std::move(config)),
      app_(std::move(app)),
      timeout_(timeout) {}

std::shared_ptr<platform::HttpClient> SiteIconsService::http() {
  std::lock_guard lock(httpMutex_);
  if (!http_) http_ = httpFactory_();
  return http_;
}

model::dto::SiteIconMap SiteIconsService::icons(const std::vector<std::string>& hosts) {
  auto token = tokens_->getCurrentToken();
  if (!token || platform::isBlank(*token)) throw WebToolException("auth_required", "Sign in to load icons.");
  auto data = postWebTool<model::dto::SiteIconsData>(*http(), config_.webSearchUrl, model::dto::SiteIconsRequest{hosts},
                                                    *token, timeout_, app_());
  return data ? data->icons : model::dto::SiteIconMap{};
}

}  // namespace vorla::services
