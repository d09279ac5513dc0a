/*
 * Builds the category picker's rows from the categories and the search text, matching on a
 * category's name but showing its title.
 */
#include "app/connectors/connector_category_filter.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>

namespace vorla::app {

bool categoryMatches(const QString& name, const QString& query) {
  if (query.isEmpty()) return true;
  const QLocale locale;
  return locale.toLower(name).contains(locale.toLower(query));
}

QVariantList ConnectorCategoryFilter::rows(const QVariantList& categories, const QString& query) const {
  QVariantList rows{QVariantMap{{"id", QString()},
                                {"title", QCoreApplication::translate("ConnectorCategoryPicker", "All categories")}}};
  for (const auto& value : categories) {
    // A value that isn't a map becomes an empty map, so it passes only an empty search and then
    // gives a row with empty id and title.
    const QVariantMap category = value.toMap();
    if (!categoryMatches(category.value("name").toString(), query)) continue;
    rows.push_back(QVariantMap{{"id", category.value("id").toString()}, {"title", category.value("title").toString()}});
  }
  return rows;
}

}  // namespace vorla::app
