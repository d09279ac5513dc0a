import QtQuick
import Vorla.DesignKit

// The preferred-name step of the login flow. For now a loading view; the name screen takes its
// place.
Item {
    id: root

    property string step: "PREFERRED_NAME"

    objectName: "preferredNameView"
    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    LoadingView {
        anchors.fill: parent
    }
}
