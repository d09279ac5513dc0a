#pragma once
// The rows a family screen lists (the Family page's members, invitations and "Add someone"; the
// onboarding member card's people), kept by their key as the screen's state is delivered anew:
// a row whose key stays keeps its delegate (and the keyboard, should it hold it) and only shows
// its new values; rows that come or go are inserted or removed alone. A screen's state comes as
// a new list of maps at every change, and a view over the list itself made every row anew, so
// the keyboard on a row fell to the page (the sheet then gave it to "Back"). Main thread only.
//
// QML (import Vorla.Family): FamilyRows { rows: …; keyName: "id" }, a model whose one role,
// `row`, is the row's map.

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/id_list_model.hpp"

namespace vorla::app {

class FamilyRows : public platform::KeyedRowModel {
  Q_OBJECT
  QML_ELEMENT
  // The rows in order, each a map holding its key under `keyName`.
  Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(QString keyName READ keyName WRITE setKeyName NOTIFY rowsChanged)

 public:
  explicit FamilyRows(QObject* parent = nullptr);

  QVariantList rows() const { return rows_; }
  void setRows(const QVariantList& rows);
  QString keyName() const { return keyName_; }
  void setKeyName(const QString& keyName);

 Q_SIGNALS:
  void rowsChanged();

 private:
  void apply();

  QVariantList rows_;
  QString keyName_ = QStringLiteral("id");
};

}  // namespace vorla::app
