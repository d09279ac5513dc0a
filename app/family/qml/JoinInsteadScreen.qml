import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The offer to join instead of keeping one's own family of one, which joining ends: the hero
// "Join …’s family instead?" whose actions are JoinInsteadActions and "Not now"; its close
// control calls `notNow`.
// Inputs in order: preview (the preview state map), onJoin, onNotNow, onAcknowledged.
Item {
    id: root
    objectName: "joinInsteadScreen"

    property var preview: ({})
    signal join()
    signal notNow()
    signal acknowledged(bool value)

    readonly property var content: JoinScreens.content(root.preview)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    JoinHero {
        anchors.fill: parent
        content: root.content
        onJoin: root.join()
        onNotNow: root.notNow()
        onAcknowledged: value => root.acknowledged(value)
    }
}
