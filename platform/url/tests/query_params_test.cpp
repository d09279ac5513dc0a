#include "platform/url/query_params.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "platform/core/testing/bytes_at_page_end.hpp"

#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Empty and odd queries, with and without a fragment after them, each at the end of a page
// before an unreadable one: a bare Boost.URL 1.81 look-up reads past the end of the first.
TEST(QueryParams, EmptyAndOddQueriesAreWalkedAndSearchedWithinTheText) {
  struct Case {
    std::string url;
    Items items;
  };
  const std::vector<Case> cases = {
      {"vorla://auth/verify?#", {}},
      {"vorla://auth/verify?#&code=1", {}},
      {"vorla://auth/verify?", {}},
      {"vorla://auth/verify#", {}},
      {"vorla://auth/verify", {}},
      {"vorla://auth/verify?&", {{"", ""}, {"", ""}}},
      {"vorla://auth/verify?=", {{"", ""}}},
      {"vorla://auth/verify??#x", {{"?", ""}}},
      {"/path?a=1&b+c=%20#f", {{"a", "1"}, {"b+c", " "}}},
  };
  for (const auto& c : cases) {
    const platform::testing::BytesAtPageEnd text(c.url);
    const auto parsed = boost::urls::parse_uri_reference(text.text());
    ASSERT_TRUE(parsed) << c.url;
    const auto params = platform::queryParams(*parsed, boost::urls::encoding_opts(false, false, false));
    Items walked;
    for (const auto& param : params) walked.emplace_back(param.key, param.value);
    EXPECT_EQ(walked, c.items) << c.url;
    EXPECT_EQ(params.size(), c.items.size()) << c.url;
    EXPECT_EQ(params.find("code"), params.end()) << c.url;
    EXPECT_EQ(platform::encodedQueryParams(*parsed).size(), c.items.size()) << c.url;
  }
}

}  // namespace
