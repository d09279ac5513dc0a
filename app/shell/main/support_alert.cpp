/*
 * Compiles a small QML window from an embedded string, shows it and blocks until its done signal,
 * then reads the choice back from the window. The two halves meet by name only: message,
 * informative, buttons, chosen and done must match in both.
 */
#include "app/shell/main/support_alert.hpp"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

#include <memory>

namespace vorla::app {

namespace {

// A click sets chosen before it emits done, so the index is in place when the wait ends. Closing
// emits done alone and leaves chosen at -1.
constexpr const char* kAlertQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Window {
    id: alert
    objectName: "modalAlert"
    property string message
    property string informative
    property var buttons: []
    property int chosen: -1
    signal done()
    title: message
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    width: 360
    height: column.implicitHeight + 40
    onClosing: alert.done()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Label { text: alert.message; font.bold: true; wrapMode: Text.Wrap; Layout.fillWidth: true }
        Label { text: alert.informative; wrapMode: Text.Wrap; Layout.fillWidth: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Repeater {
                model: alert.buttons
                Button {
                    required property int index
                    required property string modelData
                    objectName: "modalAlertButton" + index
                    text: modelData
                    highlighted: index === alert.buttons.length - 1
                    onClicked: { alert.chosen = index; alert.done() }
                }
            }
        }
    }
}
)";

}  // namespace

int showModalAlert(const QString& message, const QString& informative, const std::vector<QString>& buttons) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  // A local name: the component is compiled here and now, not on the loader thread.
  component.setData(kAlertQml, QUrl(QStringLiteral("qrc:/vorla/shell/ModalAlert.qml")));
  // A window that cannot be built gives 0, the same answer as the first button.
  if (!component.isReady()) {
    qWarning("The alert cannot be shown: %s", qPrintable(component.errorString()));
    return 0;
  }
  QStringList names;
  for (const auto& button : buttons) names << button;
  // Declared after the engine, so the window is destroyed before the engine it runs on.
  std::unique_ptr<QObject> object(component.createWithInitialProperties(
      {{QStringLiteral("message"), message}, {QStringLiteral("informative"), informative},
       {QStringLiteral("buttons"), names}}));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  if (window == nullptr) return 0;
  QEventLoop loop;
  // The signal is declared in QML and has no C++ member to point to, hence the connection by name.
  QObject::connect(window, SIGNAL(done()), &loop, SLOT(quit()));
  window->show();
  window->requestActivate();
  loop.exec();
  const int chosen = window->property("chosen").toInt();
  window->hide();
  // With two buttons, a click on the second gives 1; closing leaves -1, which becomes 0.
  return chosen < 0 ? 0 : chosen;
}

}  // namespace vorla::app
