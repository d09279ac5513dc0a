import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import LumarUI

// The update window: what a person's check found. The notes are plain text.
// Inputs: updateWindow (MacUpdateWindow: heading, detail, notes, offersDownload,
// openDownloadPage(), close()).
Window {
    id: root

    required property var updateWindow

    objectName: "macUpdateWindow"
    title: qsTr("Software Update")
    width: 440
    minimumWidth: 360
    height: Math.max(180, layout.implicitHeight + 40)
    flags: Qt.Dialog

    ColumnLayout {
        id: layout

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            objectName: "macUpdateHeading"
            text: root.updateWindow.heading
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 17
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Label {
            objectName: "macUpdateDetail"
            text: root.updateWindow.detail
            textFormat: Text.PlainText
            visible: text.length > 0
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ScrollView {
            visible: root.updateWindow.notes.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 160

            TextArea {
                objectName: "macUpdateNotes"
                text: root.updateWindow.notes
                textFormat: TextEdit.PlainText
                readOnly: true
                wrapMode: TextEdit.Wrap

                LumarTextMenu { }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "macUpdateClose"
                text: root.updateWindow.offersDownload ? qsTr("Not Now") : qsTr("OK")
                onClicked: root.updateWindow.close()
            }

            Button {
                objectName: "macUpdateOpenDownloadPage"
                visible: root.updateWindow.offersDownload
                text: qsTr("Open download page")
                highlighted: true
                onClicked: root.updateWindow.openDownloadPage()
            }
        }
    }
}
