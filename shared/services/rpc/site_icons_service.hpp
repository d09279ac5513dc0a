#pragma once
// The icons of the web sites that replies cite, from the "web-search" edge function.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/model/dto/site_icons.hpp"
#include "shared/services/rpc/app_rpc.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::services {

class ISiteIconsService {
 public:
  virtual ~ISiteIconsService() = default;
  // Blocks. Host -> icon text or none, as the function gave them; empty when it gave none.
  virtual model::dto::SiteIconMap icons(const std::vector<std::string>& hosts) = 0;
};

class SiteIconsService final : public ISiteIconsService {
 public:
  // `httpClient` is looked up on the first call and then kept.
  SiteIconsService(std::function<std::shared_ptr<platform::HttpClient>()> httpClient,
                   std::shared_ptr<AccessTokenProvider> tokens, WebToolsConfig config, WebToolAppInfoSource app,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(15'000));

  model::dto::SiteIconMap icons(const std::vector<std::string>& hosts) override;

 private:
  WebToolCaller caller_;
};

}  // namespace vorla::services
