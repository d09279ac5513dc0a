import QtQuick

// A clear place of `landingWidth` × `landingHeight` (centred) where the mascot can sit, published
// under `anchorID`.
Item {
    id: root

    property string anchorID: ""
    property real landingWidth: 72
    property real landingHeight: 72

    implicitWidth: landingWidth
    implicitHeight: landingHeight
    Accessible.ignored: true

    ChatQuibAnchor {
        anchors.centerIn: parent
        width: root.landingWidth
        height: root.landingHeight
        anchorID: root.anchorID
    }
}
