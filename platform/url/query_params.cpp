/*
 * Both views are gated by hasParams, so an absent or empty query gives a default-constructed,
 * empty view, and Boost.URL's own parameter parsing runs just for a query with text.
 */
#include "platform/url/query_params.hpp"

namespace platform {

namespace {

bool hasParams(const boost::urls::url_view_base& url) { return url.has_query() && !url.encoded_query().empty(); }

}  // namespace

boost::urls::params_view queryParams(const boost::urls::url_view_base& url, boost::urls::encoding_opts options) {
  if (!hasParams(url)) return boost::urls::params_view();
  return url.params(options);
}

boost::urls::params_encoded_view encodedQueryParams(const boost::urls::url_view_base& url) {
  if (!hasParams(url)) return boost::urls::params_encoded_view();
  return url.encoded_params();
}

}  // namespace platform
