import QtQuick
import LumarUI

// The kit's loading view with `label`; without one, the kit's own "Loading".
Item {
    id: root

    property var label: null

    readonly property bool hasLabel: root.label !== null && root.label !== undefined

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight
    implicitWidth: kitView.implicitWidth
    implicitHeight: kitView.implicitHeight

    LumarLoadingView {
        id: kitView
        objectName: "loadingKitView"
        label: root.hasLabel ? root.label : Lumar.text("Loading")
    }
}
