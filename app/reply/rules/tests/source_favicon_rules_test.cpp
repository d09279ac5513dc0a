// Which hosts a favicon may be asked for (no user, password or other port, no numeric or bare
// names, no local suffix in any case), the placeholder letter, the strict base64 of an icon and
// the smallest icon kept.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/reply/rules/source_favicon_rules.hpp"

namespace vorla::app::reply::source_favicon_rules_test {
namespace {

TEST(SourceFaviconRules, HostsAreAskedForOnlyForPublicWebAddresses) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {"https://News.Example.COM/story", "news.example.com"},
      {"http://example.com:80/", "example.com"},
      {"https://example.com:443/a", "example.com"},
      {"https://ada@example.com/", std::nullopt},
      {"https://ada:secret@example.com/", std::nullopt},
      {"https://example.com:8080/", std::nullopt},
      {"https://192.168.1.20/", std::nullopt},
      {"https://[::1]/", std::nullopt},
      {"http://intranet/", std::nullopt},
      {"https://printer.local/", std::nullopt},
      {"https://printer.LOCAL/", std::nullopt},
      {"https://nas.Home/", std::nullopt},
      {"https://router.lan/", std::nullopt},
      {"https://site.invalid/", std::nullopt},
      {"https://corp.internal/", std::nullopt},
      {"https://app.test/", std::nullopt},
      {"https://localhost.example/", "localhost.example"},
      {"ftp://files.example.com/", std::nullopt},
      {"HTTPS://example.com/", std::nullopt},
      {"mailto:desk@example.com", std::nullopt},
      {"example.com/page", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(faviconHost(c.url), c.host) << c.url;
}

TEST(SourceFaviconRules, ThePlaceholderSkipsCommonLabels) {
  EXPECT_EQ(placeholderLetter("https://www.news.example.com/"), "E");
  EXPECT_EQ(placeholderLetter("https://en.m.wikipedia.org/"), "W");
  EXPECT_EQ(placeholderLetter("https://arxiv.org/abs/1"), "A");
  EXPECT_EQ(placeholderLetter("https://www.m/"), "\u2022");
  EXPECT_EQ(placeholderLetter("https://printer.local/"), "\u2022");
  EXPECT_EQ(placeholderLetter(""), "\u2022");
}

TEST(SourceFaviconRules, IconTextIsStrictBase64) {
  EXPECT_EQ(faviconBytes("aGVsbG8="), "hello");
  EXPECT_EQ(faviconBytes("aGVs\nbG8="), std::nullopt);
  EXPECT_EQ(faviconBytes("aGVsbG8"), std::nullopt);
  EXPECT_EQ(faviconBytes("aGVs bG8="), std::nullopt);
  EXPECT_EQ(faviconBytes(""), "");
}

TEST(SourceFaviconRules, IconsUnderSixteenPointsAreRefused) {
  EXPECT_TRUE(acceptsFaviconSize(16, 16));
  EXPECT_TRUE(acceptsFaviconSize(64, 32));
  EXPECT_FALSE(acceptsFaviconSize(15, 15));
  EXPECT_FALSE(acceptsFaviconSize(32, 15));
}

}  // namespace
}  // namespace vorla::app::reply::source_favicon_rules_test
