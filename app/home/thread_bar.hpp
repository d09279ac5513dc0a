#pragma once
// The chips of the home's thread bar: what each says of a conversation whose reply is running
// or ready, localised ("Replying in %@" and "Reply ready in %@" filled with the title in one
// pass, so a "%@" in the title stays as written).
//
// QML (import Vorla.Home): ThreadBar.chipText(status), status a thread bar status map
// ({ conversationId, title, isReplying }); ThreadStatusList { statuses: chat.uiState.threadBarStatuses }
// keeps them in a list model keyed by conversation, so a status that comes or goes adds or
// removes its own chip only (roles conversationId, title, isReplying).

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "platform/qt/id_list_model.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::app {

QString threadChipText(const sharedviewmodel::ThreadBarStatus& status);

class ThreadBar : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // A map without a title counts as an empty title; one without isReplying as ready.
  Q_INVOKABLE QString chipText(const QVariant& status) const;
};

class ThreadStatusList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList statuses READ statuses WRITE setStatuses NOTIFY statusesChanged)
  Q_PROPERTY(QAbstractItemModel* model READ model CONSTANT)

 public:
  explicit ThreadStatusList(QObject* parent = nullptr);
  ~ThreadStatusList() override;

  QVariantList statuses() const { return statuses_; }
  // Status maps in the order given; entries that are not maps count as empty ones.
  void setStatuses(const QVariantList& statuses);
  QAbstractItemModel* model() const { return model_.get(); }

 Q_SIGNALS:
  void statusesChanged();

 private:
  QVariantList statuses_;
  std::unique_ptr<platform::IdListModel<sharedviewmodel::ThreadBarStatus>> model_;
};

}  // namespace vorla::app
