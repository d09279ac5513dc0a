import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The tick row a flow screen shows before going on: a 24 × s box (radius 6, filled with
// `tint` and ticked when on; its 1-point edge in `tint` when on or destructive, else
// "secondaryTextColor") beside `label` (Figtree Regular 15 × s, `tint` when destructive), 12
// apart inside 12 of padding, at least 44 high, on a rounded card of 16. The whole card is one
// check box: a tap (or Space) reports the negation of `isOn` through `change` and changes
// nothing itself. Disabled it takes no taps and is drawn at half opacity. Read as a check box
// named by the label, checked while `isOn`, toggled by a reader as by a click.
// Inputs in order: label, isOn, isDisabled, tint, isDestructive, onChange.
T.CheckBox {
    id: root

    property string label
    property bool isOn: false
    property bool isDisabled: false
    property color tint: DesignColors.asset("accent", Environment.colorScheme)
    property bool isDestructive: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property real boxSide: 24 * root.s

    signal change(bool value)

    objectName: "flowAcknowledgment"
    width: parent ? parent.width : implicitWidth
    padding: 0
    enabled: !root.isDisabled
    opacity: root.isDisabled ? 0.5 : 1
    implicitWidth: 24 + root.boxSide + 12 + statement.implicitWidth
    implicitHeight: Math.max(44, 24 + Math.max(root.boxSide, statement.implicitHeight))

    // The state is the caller's: a tap leaves it as it is and asks for the other.
    checked: root.isOn
    nextCheckState: () => root.isOn ? Qt.Checked : Qt.Unchecked
    indicator: null
    Accessible.role: Accessible.CheckBox
    Accessible.name: root.label
    Accessible.checkable: true
    Accessible.checked: root.isOn

    onClicked: root.change(!root.isOn)
    // A reader's one Toggle (the application's check boxes offer it) asks as a click does.
    function accessibleToggleAction() {
        root.change(!root.isOn)
    }

    background: RoundedCard {
        cornerRadius: 16
    }

    // The template brings no content of its own to defer to.
    contentItem: Item { // qmllint disable deferred-property-id
        id: body

        Rectangle {
            id: box
            objectName: "acknowledgmentBox"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: root.boxSide
            height: root.boxSide
            radius: 6
            color: root.isOn ? root.tint : "transparent"
            border.width: 1
            border.color: root.isOn || root.isDestructive ? root.tint : DesignColors.asset("secondaryTextColor", root.scheme)
            Accessible.ignored: true

            Image {
                objectName: "acknowledgmentCheck"
                anchors.fill: parent
                anchors.margins: 4
                visible: root.isOn
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(width, height) // qmllint disable type
                source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_check"),
                                           DesignColors.asset("textBackgroundColor", root.scheme))
            }
        }

        Text {
            id: statement
            objectName: "acknowledgmentLabel"
            anchors.left: box.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 15 * root.s)
            color: root.isDestructive ? root.tint : DesignColors.asset("primaryTextColor", root.scheme)
            Accessible.ignored: true
        }
    }
}
