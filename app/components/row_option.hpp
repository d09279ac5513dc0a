#pragma once
// One additional command of a list row, for its options menu and its context menu. Every
// option gets a new random identifier when it is made, so a list made again holds new entries.
//
//   RowOption { title: "Remove device"; icon: "ic_x"; isDestructive: true; onAction: ... }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class RowOption : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
  Q_PROPERTY(bool isDestructive READ isDestructive WRITE setIsDestructive NOTIFY changed)

 public:
  explicit RowOption(QObject* parent = nullptr);

  QString id() const { return id_; }
  QString title() const { return title_; }
  void setTitle(const QString& title);
  QString icon() const { return icon_; }
  void setIcon(const QString& icon);
  bool isDestructive() const { return isDestructive_; }
  void setIsDestructive(bool isDestructive);

  // Runs the option's command (its `action` handler).
  Q_INVOKABLE void trigger();

 Q_SIGNALS:
  void changed();
  void action();

 private:
  QString id_;
  QString title_;
  QString icon_;
  bool isDestructive_ = false;
};

}  // namespace vorla::app
