import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// One answer option of a note's question: `title` verbatim in Figtree SemiBold 12 × s,
// "accent", inside a capsule outlined 1 point in "accent" with 12 beside the title and 8 above
// and below, centred in a frame at least 44 tall whose whole rectangle takes clicks. Read as
// the title with `hint` as its description.
// Inputs in order: title, hint, action.
Item {
    id: root

    property string title
    property string hint
    signal action()

    readonly property real s: MacTextSize.scale
    readonly property color tone: DesignColors.asset("accent", Environment.colorScheme)

    implicitWidth: capsule.width
    implicitHeight: Math.max(44, capsule.height)

    T.AbstractButton {
        objectName: "noteOptionArea"
        anchors.fill: parent
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.description: root.hint
        onClicked: root.action()
    }

    Rectangle {
        id: capsule
        objectName: "noteOptionCapsule"
        anchors.centerIn: parent
        width: label.implicitWidth + 24
        height: label.implicitHeight + 16
        radius: height / 2
        color: "transparent"
        border.color: root.tone
        border.width: 1

        Text {
            id: label
            objectName: "noteOptionTitle"
            anchors.centerIn: parent
            text: root.title
            textFormat: Text.PlainText
            font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
            color: root.tone
            Accessible.ignored: true
        }
    }
}
