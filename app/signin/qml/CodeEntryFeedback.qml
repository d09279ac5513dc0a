import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.SignIn

// The line under the digits: the success label with its check mark over the error over
// nothing, at least 44 high and as wide as offered. A success plays the success haptic and,
// once on screen for 0.9 s, emits `successShown` (once per success); an error plays the error
// haptic. Read as one element (while it says something); the success and each error are also announced as they show (the
// keyboard stays where it is, so nothing else says them). It comes on screen when made, or when
// `isPresented` turns on.
// Inputs in order: error, succeeded, successLabel, onSuccessShown (the signal `successShown`),
// then isPresented.
Item {
    id: root

    property var error: null
    property bool succeeded: false
    property string successLabel: DesignKit.localized("Verified")
    // Whether the line is on screen; showing it again is a new appearance.
    property bool isPresented: true
    signal successShown()

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property alias display: state.display

    width: parent ? parent.width : implicitWidth
    implicitWidth: Math.max(success.implicitWidth, errorText.implicitWidth)
    implicitHeight: Math.max(44, root.state.display === "success" ? success.implicitHeight
                                                                  : errorText.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.state.display === "success" ? root.successLabel
                     : (root.state.display === "error" ? String(root.error) : "")
    // Saying nothing (neither a success nor an error shows), it is no label to a reader.
    Accessible.ignored: root.state.display !== "success" && root.state.display !== "error"

    readonly property CodeEntryFeedbackState state: CodeEntryFeedbackState {
        id: state
        error: root.error
        succeeded: root.succeeded
        successLabel: root.successLabel
        isPresented: root.isPresented
        onSuccessShown: root.successShown()
    }

    Row {
        id: success
        objectName: "codeEntryFeedbackSuccess"
        anchors.centerIn: parent
        spacing: 6
        visible: scale > 0.001
        scale: root.state.display === "success" ? 1 : 0.00001
        opacity: root.state.display === "success" ? 1 : 0
        Behavior on scale { SpringAnimation { spring: 4; damping: 0.4; epsilon: 0.001 } }
        Behavior on opacity { NumberAnimation { duration: 200 } }

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 16 * root.s
            height: 16 * root.s
            // Drawn only while the success shows (or is leaving).
            source: success.visible ? Lumar.templateIcon(AppTheme.theme.iconSource("ic_check_circle"),
                                                         DesignColors.asset("accent", root.scheme))
                                    : ""
            sourceSize: Qt.size(width * 2, height * 2) // qmllint disable type
            fillMode: Image.PreserveAspectFit
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.successLabel
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-Bold", 15 * root.s)
            color: DesignColors.asset("accent", root.scheme)
            Accessible.ignored: true
        }
    }

    Text {
        id: errorText
        objectName: "codeEntryFeedbackError"
        anchors.centerIn: parent
        width: root.width
        visible: opacity > 0
        opacity: root.state.display === "error" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        text: root.error !== null && root.error !== undefined ? String(root.error) : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: DesignKit.font("Figtree-Regular", 15 * root.s)
        color: DesignColors.asset("errorColor", root.scheme)
        Accessible.ignored: true
    }
}
