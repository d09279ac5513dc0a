/*
 * Defines the catalogue's value records and the schemas that tie their members to JSON keys. A
 * page holds connectors and categories, and a connector holds categories of its own, so the
 * category schema serves both levels. The category title and the proactive subject are computed
 * from stored members on request and appear neither in the JSON nor in the described members.
 */
#pragma once
// The connector catalogue as the backend's connectors function serves it: connectors, their
// categories and catalogue pages. Keys are the fields' camelCase names.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"
#include "shared/model/dto/connector_category_title.hpp"
#include "shared/model/dto/skipping_list_serializer.hpp"

namespace vorla::model::dto {

// Has no place in the JSON: it is worked out from Connector::id. A new enumerator also needs
// adding to the describe list below and a case in proactiveSubject().
enum class ProactiveSubject { MAIL, CALENDAR, OTHER };
BOOST_DESCRIBE_ENUM(ProactiveSubject, MAIL, CALENDAR, OTHER)

struct ConnectorCategory {
  std::string id;
  std::string name;

  // Worked out from the name on every call.
  std::string title() const { return connectorCategoryTitle(name); }

  bool operator==(const ConnectorCategory&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorCategory, (), (id, name))

using ConnectorCategoryListSerializer = SkippingListSerializer<ConnectorCategory>;

struct Connector {
  std::string id;
  std::string name;
  std::string description;
  std::string permissions;
  std::optional<std::string> logoUrl;
  std::vector<ConnectorCategory> categories;
  // The initial values here and below matter because their keys are optional: a connector served
  // without them counts as available, not chat ready, needing authorization and not proactive.
  std::string availability = "available";
  bool chatReady = false;
  bool authRequired = true;
  bool proactive = false;
  std::optional<std::string> toolkit;

  // MAIL for "gmail", CALENDAR for "googlecalendar" (exact match), otherwise OTHER.
  ProactiveSubject proactiveSubject() const;

  bool operator==(const Connector&) const = default;
};
BOOST_DESCRIBE_STRUCT(Connector, (),
                      (id, name, description, permissions, logoUrl, categories, availability, chatReady,
                       authRequired, proactive, toolkit))

using ConnectorListSerializer = SkippingListSerializer<Connector>;

struct ConnectorCatalogPage {
  std::vector<Connector> connectors;
  std::vector<ConnectorCategory> categories;
  // The page's continuation point, kept as the text received; absent when the page gives none.
  std::optional<std::string> nextCursor;
  // A separate number from connectors.size(), and nothing here compares the two. A missing key
  // leaves 0, which looks the same as a reported total of 0.
  std::int32_t total = 0;

  bool operator==(const ConnectorCatalogPage&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorCatalogPage, (), (connectors, categories, nextCursor, total))

inline auto jsonSchema(std::type_identity<ConnectorCategory>) {
  using namespace codec;
  return recordSchema<ConnectorCategory>("model.dto.ConnectorCategory",  //
                                         requiredField("id", &ConnectorCategory::id),
                                         requiredField("name", &ConnectorCategory::name));
}

inline auto jsonSchema(std::type_identity<Connector>) {
  using namespace codec;
  // The four strings id, name, description and permissions must be present, though they may be
  // empty; the remaining keys may be missing.
  return recordSchema<Connector>(
      "model.dto.Connector",  //
      requiredField("id", &Connector::id), requiredField("name", &Connector::name),
      requiredField("description", &Connector::description),
      requiredField("permissions", &Connector::permissions), optionalField("logoUrl", &Connector::logoUrl),
      optionalField<ConnectorCategoryListSerializer>("categories", &Connector::categories),
      optionalField("availability", &Connector::availability), optionalField("chatReady", &Connector::chatReady),
      optionalField("authRequired", &Connector::authRequired), optionalField("proactive", &Connector::proactive),
      optionalField("toolkit", &Connector::toolkit));
}

inline auto jsonSchema(std::type_identity<ConnectorCatalogPage>) {
  using namespace codec;
  // All four keys are optional, so {} reads as an empty page with no cursor and a total of 0, not
  // as an error.
  return recordSchema<ConnectorCatalogPage>(
      "model.dto.ConnectorCatalogPage",  //
      optionalField<ConnectorListSerializer>("connectors", &ConnectorCatalogPage::connectors),
      optionalField<ConnectorCategoryListSerializer>("categories", &ConnectorCatalogPage::categories),
      optionalField("nextCursor", &ConnectorCatalogPage::nextCursor),
      optionalField("total", &ConnectorCatalogPage::total));
}

}  // namespace vorla::model::dto
