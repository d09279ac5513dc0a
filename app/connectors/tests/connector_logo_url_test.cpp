#include "app/connectors/connector_logo_url.hpp"

#include <gtest/gtest.h>

namespace vorla::app::connector_logo_url_test {
namespace {

const ConnectorLogoHosts kHosts{.logoServiceHost = "logos.test", .assetHost = "assets.test"};

TEST(ConnectorLogoUrlTest, RefusedAddressesGiveNone) {
  const std::optional<std::string> refused[] = {
      std::nullopt,
      "not a url",
      "http://logos.test/a.png",
      "HTTPS://logos.test/a.png",
      "https://logos.test:443/a.png",
      "https://logos.test:8443/a.png",
      "https://user@logos.test/a.png",
      "https://user:secret@logos.test/a.png",
      "https://:secret@logos.test/a.png",
      "https://elsewhere.test/a.png",
      "https://LOGOS.test/a.png",
      "https://logos.test.evil/a.png",
      "https:///a.png",
  };
  for (const auto& url : refused) {
    for (bool dark : {false, true}) {
      EXPECT_EQ(normalizedURL(url, dark, kHosts), std::nullopt) << url.value_or("(none)") << " dark=" << dark;
    }
  }
}

TEST(ConnectorLogoUrlTest, DarkReplacesThemeOnTheLogoServiceOnly) {
  struct Case {
    std::string url;
    bool dark;
    std::string expected;
  } cases[] = {
      {"https://logos.test/a?theme=light&x=1", true, "https://logos.test/a?x=1&theme=dark"},
      {"https://logos.test/a", true, "https://logos.test/a?theme=dark"},
      {"https://logos.test/a?theme=x&y=%20z&theme=q&w", true, "https://logos.test/a?y=%20z&w&theme=dark"},
      {"https://logos.test/a?theme=light&x=1", false, "https://logos.test/a?theme=light&x=1"},
      {"https://assets.test/a.svg?theme=light", true, "https://assets.test/a.svg?theme=light"},
      {"https://assets.test/a.svg", false, "https://assets.test/a.svg"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizedURL(c.url, c.dark, kHosts), c.expected) << c.url;
}

}  // namespace
}  // namespace vorla::app::connector_logo_url_test
