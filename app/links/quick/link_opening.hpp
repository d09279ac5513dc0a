#pragma once
// Link opening in the user interface: the open-URL action as an environment value (an object
// with `open(url)`), the default that opens only safe addresses with the desktop, and the
// state behind the maps chooser (MapsChooser.qml), which replaces the action for its content.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/links/maps_chooser.hpp"
#include "app/links/open_url_action.hpp"

namespace vorla::app {

// An open-URL action as a QML value.
class OpenUrlHandler : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit OpenUrlHandler(OpenUrlAction action, QObject* parent = nullptr);
  // Whether the address was handled.
  Q_INVOKABLE bool open(const QString& url);

 private:
  OpenUrlAction action_;
};

// Makes the safe action over `opener` the environment's default and `opener` the one maps
// choosers open a pick with. Main thread; replaces an earlier installation.
void installLinkOpening(std::shared_ptr<platform::IUrlOpener> opener);

// Who tells the person that a link did not open: openUrlIn itself, with the toast
// "Couldn’t open the link." (which a screen reader hears), or the caller, whose screen has an
// error of its own for it.
enum class UnopenedLink { Toast, CallerTells };

// Opens `url` with the open-URL action that `object` sees (one of ours or one written in QML):
// its answer, false when there is none. The default answers false when the desktop refused (no
// browser, no application for the scheme); a false answer is told as `unopened` says.
bool openUrlIn(QObject* object, const QString& url, UnopenedLink unopened = UnopenedLink::Toast);

// The toast of a link the desktop did not open: "Couldn’t open the link.".
void toastUnopenedLink();

// What MapsChooser.qml shows: the dialog of one chooser.
class MapsChooserState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The action in force outside the chooser (the surrounding environment's).
  Q_PROPERTY(QVariant surrounding READ surrounding WRITE setSurrounding NOTIFY surroundingChanged)
  // The action for the chooser's content.
  Q_PROPERTY(QObject* action READ action CONSTANT)
  Q_PROPERTY(bool presented READ presented NOTIFY choiceChanged)
  // The place, as plain text.
  Q_PROPERTY(QString title READ title NOTIFY choiceChanged)
  Q_PROPERTY(QStringList appLabels READ appLabels CONSTANT)
  Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)

 public:
  explicit MapsChooserState(QObject* parent = nullptr);

  QVariant surrounding() const { return surrounding_; }
  void setSurrounding(const QVariant& surrounding);
  QObject* action() { return &handler_; }
  bool presented() const { return chooser_.choice().has_value(); }
  QString title() const;
  QStringList appLabels() const;
  QString cancelLabel() const;

  // A button of the dialog: the application at `index` of appLabels.
  Q_INVOKABLE void pick(int index);
  // "Cancel" or a dismissal.
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void surroundingChanged();
  void choiceChanged();

 private:
  bool openOutside(std::string_view url);

  QVariant surrounding_;
  MapsChooser chooser_;
  OpenUrlHandler handler_;
};

}  // namespace vorla::app
