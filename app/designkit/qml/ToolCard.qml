import QtQuick
import Vorla.DesignKit

// The toggle row on a glass card (a rounded rectangle of 16): the connectors screen lists its
// tools with it. Emits `toggled` as the row does.
// Inputs in order: title, subtitle, leadingIconName, isOn, isDisabled, titleSuffix,
// titleSuffixPrefix.
Item {
    id: root

    property string title
    property var subtitle: null
    property var leadingIconName: null
    property bool isOn: false
    property bool isDisabled: false
    property var titleSuffix: null
    property var titleSuffixPrefix: null
    signal toggled(bool isOn)

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    ControlGlassSurface {
        objectName: "toolCardGlass"
        anchors.fill: parent
        radius: 16
    }

    VorlaToggle {
        id: row
        objectName: "toolCardToggle"
        width: root.width
        title: root.title
        subtitle: root.subtitle
        leadingIconName: root.leadingIconName
        isOn: root.isOn
        isDisabled: root.isDisabled
        titleSuffix: root.titleSuffix
        titleSuffixPrefix: root.titleSuffixPrefix
        onToggled: isOn => root.toggled(isOn)
    }
}
