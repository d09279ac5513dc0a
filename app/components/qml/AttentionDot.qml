import QtQuick

// A filled circle 8 across, whatever the text size, in `color`; decoration only.
Rectangle {
    objectName: "attentionDot"
    implicitWidth: 8
    implicitHeight: 8
    width: 8
    height: 8
    radius: 4
    Accessible.ignored: true
}
