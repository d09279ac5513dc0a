import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Family

// The join-instead screen's destructive join: the acknowledgment that the family's shared
// chats go for good (in "errorColor", disabled while joining; a tap reports the new value),
// then "End my family and join", disabled until it is ticked and while joining, with its
// spinner while joining. Centred, 12 apart.
// Inputs in order: acknowledged, joining, onAcknowledged (the signal `acknowledgedEdited`),
// onJoin (the signal `join`).
Column {
    id: root
    objectName: "joinInsteadActions"

    property bool acknowledged: false
    property bool joining: false
    signal acknowledgedEdited(bool value)
    signal join()

    readonly property var content: JoinScreens.content({kind: "preview", endsFamily: true,
                                                        acknowledged: root.acknowledged, joining: root.joining})

    width: parent ? parent.width : implicitWidth
    spacing: 12

    FlowAcknowledgment {
        objectName: "joinAcknowledgment"
        width: parent.width
        label: root.content.acknowledgment.label
        isOn: root.content.acknowledgment.isOn
        isDisabled: root.content.acknowledgment.isDisabled
        tint: DesignColors.asset("errorColor", Environment.colorScheme)
        isDestructive: true
        onChange: value => root.acknowledgedEdited(value)
    }
    ProminentButton {
        objectName: "joinEndFamilyButton"
        width: parent.width
        title: root.content.prominent.title
        icon: null
        subtitle: null
        isLoading: root.content.prominent.isLoading
        keepsKeyboard: true
        isDisabled: root.content.prominent.isDisabled
        isDestructive: root.content.prominent.isDestructive
        isDefault: false
        capsWidth: true
        onAction: root.join()
    }
}
