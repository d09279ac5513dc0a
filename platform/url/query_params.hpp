#pragma once
// A URL's query parameters, read through Boost.URL. Every look-up or walk of query parameters
// goes through these: Boost.URL 1.81 counts an empty query followed by a fragment ("x?#") as two
// parameters and reads past the end of the text when it looks them up or steps over them.

#include <boost/url/encoding_opts.hpp>
#include <boost/url/params_encoded_view.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/url_view_base.hpp>

namespace platform {

// The parameters of the URL's query, decoded with `options`; none when the URL has no query or
// an empty one. The view refers to the URL's text.
boost::urls::params_view queryParams(const boost::urls::url_view_base& url,
                                     boost::urls::encoding_opts options = boost::urls::encoding_opts());

// The same parameters as they are written, percent-encoded.
boost::urls::params_encoded_view encodedQueryParams(const boost::urls::url_view_base& url);

}  // namespace platform
