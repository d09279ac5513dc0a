/*
 * Covers the connector catalog records: how a page, its connectors and their categories are
 * decoded, encoded and printed, plus the helpers that derive a subject and a category title.
 * Leniency is applied at each list, so a bad category costs only itself and a bad connector costs
 * only itself. Scalars of the page, and a connector decoded on its own, fail with JsonError
 * instead. The last test damages a valid reply byte by byte to confirm that no other exception
 * type gets out.
 */
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/model/dto/connector_records.hpp"

namespace vorla::model::dto::dto_connector_records_test {
namespace {

using codec::Json;
using codec::JsonConfig;
using codec::RecordJson;

// The edge functions' reader: unknown keys skipped, defaults left out.
const RecordJson webTools(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = false});
// Rejects unknown keys, so the same page can be read under both policies and the results compared.
const RecordJson strict(JsonConfig{.ignoreUnknownKeys = false, .encodeDefaults = false});
const RecordJson withDefaults(JsonConfig{.ignoreUnknownKeys = true, .encodeDefaults = true});

// Holds just the four required keys; tests remove or add keys from this base.
Json connectorJson(const std::string& id) {
  return Json{{"id", id}, {"name", "Name " + id}, {"description", "d"}, {"permissions", "p"}};
}

// Keeps the list order, so comparing ids also checks that the surviving elements were not
// reordered.
std::vector<std::string> idsOf(const std::vector<Connector>& connectors) {
  std::vector<std::string> ids;
  for (const auto& c : connectors) ids.push_back(c.id);
  return ids;
}

TEST(DtoConnector, LenientListDropsOnlyTheBadElements) {
  Json missingName = connectorJson("bad");
  missingName.erase("name");
  Json nullAvailability = connectorJson("null-availability");
  // A default covers an absent key, not an explicit null, so this element is dropped although
  // availability may be left out.
  nullAvailability["availability"] = nullptr;
  Json extraKey = connectorJson("extra");
  extraKey["somethingNew"] = 1;
  Json wrongType = connectorJson("wrong-type");
  // A string is not converted to a boolean, so the type mismatch drops the element.
  wrongType["chatReady"] = "yes";
  Json page = {{"connectors", Json::array({connectorJson("a"), missingName, 42, nullptr, nullAvailability,
                                           wrongType, extraKey, "text", connectorJson("b")})}};

  auto decoded = webTools.decodeFromJson<ConnectorCatalogPage>(page);
  // Nine elements go in and three remain. The unknown key in "extra" is harmless for this reader.
  EXPECT_EQ(idsOf(decoded.connectors), (std::vector<std::string>{"a", "extra", "b"}));

  // A strict reader drops the element with the unknown key too, but still not the page.
  EXPECT_EQ(idsOf(strict.decodeFromJson<ConnectorCatalogPage>(page).connectors),
            (std::vector<std::string>{"a", "b"}));
}

TEST(DtoConnector, NonArrayListsReadAsEmpty) {
  // Each value replaces both lists at once, so neither may depend on the other being well formed.
  for (const Json& value : {Json::object(), Json(nullptr), Json("connectors"), Json(3), Json(true)}) {
    Json page = {{"connectors", value}, {"categories", value}};
    auto decoded = webTools.decodeFromJson<ConnectorCatalogPage>(page);
    EXPECT_TRUE(decoded.connectors.empty()) << value.dump();
    EXPECT_TRUE(decoded.categories.empty()) << value.dump();
  }
  EXPECT_EQ(webTools.decodeFromString<ConnectorCatalogPage>("{}"), ConnectorCatalogPage{});
}

TEST(DtoConnector, BadCategoryCostsOnlyThatCategory) {
  Json connector = connectorJson("a");
  // The middle category has no name. It is dropped while its neighbours and the connector around
  // it stay.
  connector["categories"] = Json::array({{{"id", "1"}, {"name", "mail"}}, {{"id", "2"}}, {{"id", "3"}, {"name", "x"}}});
  auto decoded = webTools.decodeFromJson<Connector>(connector);
  EXPECT_EQ(decoded.categories,
            (std::vector<ConnectorCategory>{{"1", "mail"}, {"3", "x"}}));
}

TEST(DtoConnector, MinimalConnectorReadsDefaultsAndWritesFourKeys) {
  auto decoded = webTools.decodeFromJson<Connector>(connectorJson("a"));
  EXPECT_EQ(decoded, (Connector{.id = "a", .name = "Name a", .description = "d", .permissions = "p"}));
  EXPECT_EQ(decoded.logoUrl, std::nullopt);
  EXPECT_EQ(decoded.availability, "available");
  EXPECT_TRUE(decoded.authRequired);
  EXPECT_FALSE(decoded.chatReady);
  EXPECT_FALSE(decoded.proactive);
  EXPECT_EQ(webTools.encodeToString(decoded),
            R"({"id":"a","name":"Name a","description":"d","permissions":"p"})");
  // This output fixes the full key order and shows every default, including authRequired, the one
  // flag that starts as true.
  EXPECT_EQ(withDefaults.encodeToString(decoded),
            R"({"id":"a","name":"Name a","description":"d","permissions":"p","logoUrl":null,"categories":[],)"
            R"("availability":"available","chatReady":false,"authRequired":true,"proactive":false,"toolkit":null})");
}

TEST(DtoConnector, WritesOnlyFieldsAwayFromTheirDefault) {
  Connector connector{.id = "a", .name = "n", .description = "d", .permissions = "p"};
  // Because the default is true, false is the value that has to be written. chatReady is also
  // false but equals its default, so it is omitted.
  connector.authRequired = false;
  connector.categories = {{"c", "Mail"}};
  connector.toolkit = "gmail";
  EXPECT_EQ(webTools.encodeToString(connector),
            R"({"id":"a","name":"n","description":"d","permissions":"p","categories":[{"id":"c","name":"Mail"}],)"
            R"("authRequired":false,"toolkit":"gmail"})");
  // Omitted fields come back as their defaults, so leaving them out loses nothing on a round trip.
  EXPECT_EQ(webTools.decodeFromString<Connector>(webTools.encodeToString(connector)), connector);
}

TEST(DtoConnector, SingleConnectorWithoutPermissionsFails) {
  Json json = connectorJson("a");
  json.erase("permissions");
  try {
    webTools.decodeFromJson<Connector>(json);
    FAIL() << "decoded";
  } catch (const codec::MissingFieldError& error) {
    EXPECT_EQ(error.missingKeys(), std::vector<std::string>{"permissions"});
    EXPECT_EQ(error.serialName(), "model.dto.Connector");
  }
  // The same object inside a page is only dropped.
  EXPECT_TRUE(webTools.decodeFromJson<ConnectorCatalogPage>(Json{{"connectors", Json::array({json})}})
                  .connectors.empty());
}

TEST(DtoConnector, PageFailsOnlyOnItsOwnScalars) {
  EXPECT_THROW(webTools.decodeFromString<ConnectorCatalogPage>(R"({"total":"3"})"), platform::JsonError);
  EXPECT_THROW(webTools.decodeFromString<ConnectorCatalogPage>(R"({"total":3.5})"), platform::JsonError);
  // 2147483648 is one above the largest signed 32-bit value, so it must be refused rather than
  // wrapped.
  EXPECT_THROW(webTools.decodeFromString<ConnectorCatalogPage>(R"({"total":2147483648})"), platform::JsonError);
  EXPECT_THROW(webTools.decodeFromString<ConnectorCatalogPage>(R"({"nextCursor":5})"), platform::JsonError);
  EXPECT_THROW(webTools.decodeFromString<ConnectorCatalogPage>(R"([])"), platform::JsonError);
  // A null cursor reads as absent, and a negative total is accepted because no range check beyond
  // the integer type applies.
  auto page = webTools.decodeFromString<ConnectorCatalogPage>(R"({"nextCursor":null,"total":-7})");
  EXPECT_EQ(page.total, -7);
  EXPECT_EQ(page.nextCursor, std::nullopt);
}

TEST(DtoConnector, TextForms) {
  ConnectorCategory category{"c1", "mail"};
  EXPECT_EQ(platform::toText(category), "ConnectorCategory(id=c1, name=mail)");
  Connector connector{.id = "a", .name = "n", .description = "d", .permissions = "p",
                      .logoUrl = "https://logo", .categories = {category}};
  EXPECT_EQ(platform::toText(connector),
            "Connector(id=a, name=n, description=d, permissions=p, logoUrl=https://logo, "
            "categories=[ConnectorCategory(id=c1, name=mail)], availability=available, chatReady=false, "
            "authRequired=true, proactive=false, toolkit=null)");
  EXPECT_EQ(platform::toText(ConnectorCatalogPage{}),
            "ConnectorCatalogPage(connectors=[], categories=[], nextCursor=null, total=0)");
}

TEST(DtoConnector, ProactiveSubject) {
  struct Case {
    std::string id;
    ProactiveSubject subject;
  };
  // Ids are compared exactly, so "Gmail" with a capital falls through to OTHER just like an
  // unlisted id.
  for (const auto& c : {Case{"gmail", ProactiveSubject::MAIL}, Case{"googlecalendar", ProactiveSubject::CALENDAR},
                        Case{"Gmail", ProactiveSubject::OTHER}, Case{"outlook", ProactiveSubject::OTHER}}) {
    EXPECT_EQ(Connector{.id = c.id}.proactiveSubject(), c.subject) << c.id;
  }
}

TEST(DtoConnector, CategoryTitles) {
  struct Case {
    std::string name;
    std::string title;
  };
  // A letter is capitalised at the start or after a character that is not a letter, except an
  // apostrophe, straight or curly. So "a_b.c" becomes "A_B.C" and "3d" becomes "3D", but the t in
  // "don't" stays small. A name that already has an upper-case character is returned untouched,
  // which is why "CRM tools" keeps its small t.
  const Case cases[] = {
      {"project management", "Project Management"},
      {"e-mail", "E-Mail"},
      {"don't panic", "Don't Panic"},
      {"don\u2019t panic", "Don\u2019t Panic"},
      {"3d printing", "3D Printing"},
      {"CRM tools", "CRM tools"},
      {"", ""},
      {"\u00dfe", "Sse"},                        // full upper case grows: first upper, rest lower
      {"\u0149x", "\u02bcNx"},                   // U+0149 keeps its full upper-case mapping
      {"\u01c6emo", "\u01c5emo"},                // a title-case letter of its own
      {"\u00e9cole fran\u00e7aise", "\u00c9cole Fran\u00e7aise"},
      {"ready \u2160", "ready \u2160"},          // a Roman numeral counts as upper case
      {"\u24b6 circled", "\u24b6 circled"},
      {"\U0001F600mail box", "\U0001F600Mail Box"},  // both halves of a pair set capitalise-next
      {"a_b.c", "A_B.C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectorCategoryTitle(c.name), c.title) << c.name;
    // The member must agree with the free function for every row.
    EXPECT_EQ((ConnectorCategory{"id", c.name}.title()), c.title);
  }
}

// Whatever a corrupted reply holds, reading it either succeeds or fails as a JsonError: no
// JSON-library exception or crash leaks out of the codecs.
TEST(DtoConnector, CorruptedRepliesOnlyFailAsJsonErrors) {
  // The sample fills both strings and nested lists, so the damage below reaches the page, a
  // connector and a category.
  const std::string valid =
      R"({"connectors":[{"id":"a","name":"n","description":"d","permissions":"p","logoUrl":null,)"
      R"("categories":[{"id":"1","name":"x"}],"chatReady":true,"toolkit":"t"}],"categories":[],)"
      R"("nextCursor":"c","total":12})";
  // Mixes JSON punctuation, characters that can start or break a literal or number, and 0xFF, a
  // byte that never occurs in valid UTF-8.
  const char replacements[] = {'"', '{', '}', '[', ']', ',', ':', '0', 'x', 'n', '\\', '\xff', '-', '.'};
  int decoded = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    for (char replacement : replacements) {
      // Starts from a fresh copy each time, so every input differs from the valid text in at most
      // one byte.
      std::string corrupted = valid;
      corrupted[i] = replacement;
      for (const RecordJson* json : {&webTools, &strict}) {
        // Only JsonError is caught. Another exception type would leave the loop and fail the test.
        try {
          json->decodeFromString<ConnectorCatalogPage>(corrupted);
          ++decoded;
        } catch (const platform::JsonError&) {
        }
      }
    }
  }
  // Some damage is harmless, such as turning the name "n" into "x". Requiring at least one success
  // keeps the test from passing when every input is rejected.
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace vorla::model::dto::dto_connector_records_test
