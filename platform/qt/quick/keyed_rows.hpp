#pragma once
// A list of maps handed to a view as a model whose rows are kept by their key: as the list comes
// anew (a screen's state is delivered as a new list of maps at every change), a row whose key
// stays keeps its delegate and only shows its new values (one dataChanged); rows that come or go
// are inserted or removed alone, and kept rows that change places are moved. A view over the list
// itself made every row anew at each change: the keyboard on a row fell to the page, and a screen
// reader met new objects in passing (a chat's row and its name read as it was being made and
// thrown away again as a rename was saved). Main thread only.
//
// QML (import PlatformUI): KeyedRows { rows: …; keyName: "id" }, a model whose one role, `row`,
// is the row's map (a delegate's `required property var row`).

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "platform/qt/id_list_model.hpp"

namespace platform {

class KeyedRows : public KeyedRowModel {
  Q_OBJECT
  QML_ELEMENT
  // The rows in order, each a map holding its key under `keyName`.
  Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
  Q_PROPERTY(QString keyName READ keyName WRITE setKeyName NOTIFY rowsChanged)

 public:
  explicit KeyedRows(QObject* parent = nullptr);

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

}  // namespace platform
