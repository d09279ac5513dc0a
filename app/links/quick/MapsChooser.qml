// Wraps content whose clicked place links ask where to open the place: an Apple Maps address
// opened inside shows a dialog titled with the place (plain text) offering "Apple Maps",
// "Google Maps" and "Cancel"; every other address goes to the action around the chooser.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import PlatformUI
import Vorla.Links

Item {
    id: root

    default property alias content: holder.data
    readonly property alias state: chooserState

    MapsChooserState {
        id: chooserState
        surrounding: root.Environment.openUrl
    }

    Item {
        id: holder
        anchors.fill: parent
        Environment.openUrl: chooserState.action
    }

    Dialog {
        id: dialog
        objectName: "mapsChooserDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: chooserState.presented
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: chooserState.dismiss()

        header: Label {
            objectName: "mapsChooserTitle"
            text: chooserState.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            padding: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        contentItem: ColumnLayout {
            spacing: 6
            // One button per application, in the chooser's order (Apple Maps, Google Maps).
            Button {
                objectName: "mapsApp0"
                text: chooserState.appLabels[0]
                Layout.fillWidth: true
                onClicked: chooserState.pick(0)
            }
            Button {
                objectName: "mapsApp1"
                text: chooserState.appLabels[1]
                Layout.fillWidth: true
                onClicked: chooserState.pick(1)
            }
            Button {
                objectName: "mapsChooserCancel"
                text: chooserState.cancelLabel
                Layout.fillWidth: true
                onClicked: chooserState.dismiss()
            }
        }
    }
}
