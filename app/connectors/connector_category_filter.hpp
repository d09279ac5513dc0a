#pragma once
// The rows of the category picker: "All categories" (the empty id) first, whatever the search,
// then each category whose name holds the search text, in the given order. The match ignores
// case by the user's locale, not diacritics. Main thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// Whether a category named `name` passes the search `query` (every one passes an empty search).
bool categoryMatches(const QString& name, const QString& query);

// QML (import Vorla.Connectors): ConnectorCategoryFilter.rows(categories, query) is
// [{id, title}], the categories being [{id, name, title}] as the connectors state gives them.
class ConnectorCategoryFilter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QVariantList rows(const QVariantList& categories, const QString& query) const;
};

}  // namespace vorla::app
