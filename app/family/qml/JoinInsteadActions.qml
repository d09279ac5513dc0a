import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Components

// Joining a family instead of the one the user is alone in, 12 apart: the tick "I understand
// my family’s shared chats will be deleted for good" ("errorColor", destructive; it reports the
// new value through `acknowledge` and shows `acknowledged`, never a copy of its own) and the
// destructive "End my family and join", loading while `joining`, enabled only once ticked and
// while not joining. Neither can change while the join runs.
// Inputs in order: acknowledged, joining, onAcknowledge, onJoin.
Column {
    id: root
    objectName: "joinInsteadActions"

    property bool acknowledged: false
    property bool joining: false
    signal acknowledge(bool value)
    signal join()

    width: parent ? parent.width : implicitWidth
    spacing: 12

    FlowAcknowledgment {
        objectName: "joinInsteadAcknowledgment"
        width: root.width
        label: qsTr("I understand my family’s shared chats will be deleted for good")
        isOn: root.acknowledged
        isDisabled: root.joining
        tint: DesignColors.asset("errorColor", Environment.colorScheme)
        isDestructive: true
        onChange: value => root.acknowledge(value)
    }
    ProminentButton {
        objectName: "joinInsteadJoinButton"
        width: root.width
        title: qsTr("End my family and join")
        isLoading: root.joining
        isDisabled: !root.acknowledged || root.joining
        isDestructive: true
        capsWidth: true
        onAction: root.join()
    }
}
