#include "shared/model/web_site.hpp"

#ifndef VORLA_WEB_SITE_HOST
#define VORLA_WEB_SITE_HOST "vorla.app"
#endif

namespace vorla::model {

// Constant-initialised, so addresses built from it during static initialisation see it.
const std::string_view WEB_SITE_HOST = VORLA_WEB_SITE_HOST;

std::string webSiteUrl(std::string_view path) {
  std::string url = "https://";
  url += WEB_SITE_HOST;
  url += path;
  return url;
}

}  // namespace vorla::model
