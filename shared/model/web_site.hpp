#pragma once
// The product's web site: its host is a build setting (VORLA_WEB_SITE_HOST, default
// "vorla.app"), and every address the app opens or reads there is made from it.

#include <string>
#include <string_view>

namespace vorla::model {

extern const std::string_view WEB_SITE_HOST;

// "https://" + the host + `path` (which starts with "/").
std::string webSiteUrl(std::string_view path);

}  // namespace vorla::model
