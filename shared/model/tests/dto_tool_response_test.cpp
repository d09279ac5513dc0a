/*
 * Tests the ToolResponse envelope, which carries an optional result and an optional error, mainly
 * with site icons as the result. Both codecs ignore unknown keys and differ in whether defaults
 * are written. The envelope accepts absent parts, but a part that is present must be fully valid
 * or the whole decode fails. The icon tests add the rules of the map inside: order is kept on
 * writing, ignored in comparison, and null entries are retained.
 */
#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/model/dto/site_icons.hpp"
#include "shared/model/dto/tool_response.hpp"

namespace vorla::model::dto::dto_tool_response_test {
namespace {

using codec::JsonConfig;
using codec::RecordJson;

const RecordJson webTools(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
const RecordJson withDefaults(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = true});

using IconsResponse = ToolResponse<SiteIconsData>;

TEST(DtoToolResponse, EnvelopeReading) {
  // An empty object is a valid envelope with neither result nor error, so callers must handle both
  // being absent.
  EXPECT_EQ(webTools.decodeFromString<IconsResponse>("{}"), IconsResponse{});
  EXPECT_EQ(webTools.encodeToString(IconsResponse{}), "{}");
  EXPECT_EQ(withDefaults.encodeToString(IconsResponse{}), R"({"data":null,"error":null})");
  EXPECT_EQ(webTools.decodeFromString<IconsResponse>(R"({"data":null,"unknown":1})"), IconsResponse{});

  auto failed = webTools.decodeFromString<IconsResponse>(R"({"error":{"code":"rate_limited","message":"Slow down"}})");
  EXPECT_EQ(failed, (IconsResponse{std::nullopt, ToolError{"rate_limited", "Slow down"}}));

  // Result and error are not exclusive: when both arrive, both are kept, and the empty data object
  // reads as a result with no icons.
  auto both = webTools.decodeFromString<IconsResponse>(R"({"data":{},"error":{"code":"c","message":"m"}})");
  EXPECT_EQ(both, (IconsResponse{SiteIconsData{}, ToolError{"c", "m"}}));
}

TEST(DtoToolResponse, BrokenPartsFailTheWholeEnvelope) {
  try {
    webTools.decodeFromString<IconsResponse>(R"({"error":{"code":"c"}})");
    FAIL() << "decoded";
  } catch (const codec::MissingFieldError& error) {
    EXPECT_EQ(error.missingKeys(), std::vector<std::string>{"message"});
    // The error names the nested record that lacks the key, not the envelope being decoded.
    EXPECT_EQ(error.serialName(), "model.dto.ToolError");
    EXPECT_NE(std::string(error.what()).find("model.dto.ToolError"), std::string::npos);
  }
  // In order: a null map, an array where an object belongs, a number as an icon, a bare string as
  // the error, a second value after the first, and a repeated key. A repeated key is refused, so
  // neither copy wins silently.
  for (const char* text : {R"({"data":{"icons":null}})", R"({"data":[]})", R"({"data":{"icons":{"a":1}}})",
                           R"({"error":"boom"})", R"({"data":{}} {})", R"({"data":{},"data":{}})"}) {
    EXPECT_THROW(webTools.decodeFromString<IconsResponse>(text), platform::JsonError) << text;
  }
  // A missing required key of the result record fails the envelope too.
  EXPECT_THROW(webTools.decodeFromString<ToolResponse<Connector>>(R"({"data":{"id":"x"}})"), platform::JsonError);
}

TEST(DtoToolResponse, WrongTypeNamesWhereItSits) {
  try {
    webTools.decodeFromString<IconsResponse>(R"({"data":{"icons":{"a.com":"x","b.com":5}}})");
    FAIL() << "decoded";
  } catch (const platform::JsonError& error) {
    EXPECT_EQ(error.kind(), platform::JsonErrorKind::WrongType);
    // The path joins the keys from the envelope inwards with slashes. The dot in b.com belongs to
    // the key and does not split it; a.com is valid and is passed over.
    EXPECT_EQ(error.path(), "/data/icons/b.com");
    EXPECT_EQ(std::string(error.what()), "At /data/icons/b.com: expected a string, found number");
  }
}

TEST(DtoToolResponse, SiteIcons) {
  auto decoded = webTools.decodeFromString<IconsResponse>(R"({"data":{"icons":{"b.com":"icon-b","a.com":null}}})");
  ASSERT_TRUE(decoded.data);
  const auto& icons = decoded.data->icons;
  ASSERT_EQ(icons.size(), 2u);
  // The first entry is b.com because the map keeps the order of the input; a sorted map would put
  // a.com first.
  EXPECT_EQ(icons.begin()->first, "b.com");
  EXPECT_EQ(icons.at("b.com"), std::optional<std::string>("icon-b"));
  // A null icon stays in the map as an entry without a value, so a site known to have no icon
  // differs from a site that is not listed.
  EXPECT_EQ(icons.at("a.com"), std::nullopt);
  // Written back in map order.
  EXPECT_EQ(webTools.encodeToString(*decoded.data), R"({"icons":{"b.com":"icon-b","a.com":null}})");
  // In the response the icons map has an empty default, so it is omitted when empty and may be
  // absent on reading.
  EXPECT_EQ(webTools.encodeToString(SiteIconsData{}), "{}");
  EXPECT_EQ(withDefaults.encodeToString(SiteIconsData{}), R"({"icons":{}})");
  EXPECT_EQ(platform::toText(decoded),
            "ToolResponse(data=SiteIconsData(icons={b.com=icon-b, a.com=null}), error=null)");

  // Equal maps are equal whatever their order.
  SiteIconsData reordered{{{"a.com", std::nullopt}, {"b.com", "icon-b"}}};
  EXPECT_EQ(reordered, *decoded.data);

  // In the request the same key is required, so it is written even when empty, and the last check
  // shows that "{}" is refused.
  EXPECT_EQ(webTools.encodeToString(SiteIconsRequest{}), R"({"icons":[]})");
  // Order and duplicates are kept: b.com appears twice in the output as it does in the list.
  EXPECT_EQ(webTools.encodeToString(SiteIconsRequest{{"b.com", "a.com", "b.com"}}),
            R"({"icons":["b.com","a.com","b.com"]})");
  try {
    webTools.decodeFromString<SiteIconsRequest>("{}");
    FAIL() << "decoded";
  } catch (const codec::MissingFieldError& error) {
    EXPECT_EQ(error.serialName(), "model.dto.SiteIconsRequest");
  }
}

TEST(DtoToolResponse, TextForm) {
  // Uses ToolError as the result type to show that the envelope prints its content through that
  // type's own text form, under the plain name ToolResponse.
  ToolResponse<ToolError> response{ToolError{"a", "b"}, std::nullopt};
  EXPECT_EQ(platform::toText(response), "ToolResponse(data=ToolError(code=a, message=b), error=null)");
}

}  // namespace
}  // namespace vorla::model::dto::dto_tool_response_test
