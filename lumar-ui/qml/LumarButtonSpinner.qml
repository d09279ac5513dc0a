import QtQuick
import PlatformUI
import LumarUI

// The spoked spinner of a loading prominent button: `spokes` capsules in `color` around a
// `layout.icon` square, the bright one stepping clockwise once per revolution / spokes and the
// ones behind it fading. Hidden from accessibility.
Item {
    id: root

    property color color
    property alias spokes: clock.spokes
    property alias revolution: clock.revolution

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)
    readonly property real size: root.theme.layout.icon
    readonly property int head: clock.head

    implicitWidth: root.size
    implicitHeight: root.size
    Accessible.ignored: true

    LumarSpinnerClock {
        id: clock
    }

    // Runs only while the spinner shows.
    FrameAnimation {
        running: root.visible
        onTriggered: clock.tick()
    }
    onVisibleChanged: clock.tick()

    Item {
        anchors.centerIn: parent
        width: root.size
        height: root.size

        // Qt 6.4's lint takes the delegate's reads of the spinner for unqualified ones.
        // qmllint disable unqualified
        Repeater {
            model: clock.spokes

            Rectangle {
                id: spoke
                required property int index
                objectName: "spoke" + spoke.index
                width: root.size / 7
                height: 0.3 * root.size
                radius: width / 2
                x: (root.size - width) / 2
                y: (root.size - height) / 2 - 0.34 * root.size
                color: root.color
                opacity: clock.spokeOpacity(spoke.index, clock.head)
                transform: Rotation {
                    origin.x: root.size / 7 / 2
                    origin.y: root.size / 2 - (root.size - 0.3 * root.size) / 2 + 0.34 * root.size
                    angle: 360 * spoke.index / clock.spokes
                }
            }
        }
        // qmllint enable unqualified
    }
}
