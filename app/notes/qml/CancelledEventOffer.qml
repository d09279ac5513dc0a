import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit

// Asks whether to archive a note whose calendar event was cancelled: the question (Figtree
// Regular 17 × s, "primaryTextColor", wrapped), "Archive" with "ic_archive" (loading while
// `isWorking`), then "Keep it" (Figtree SemiBold 17 × s) centred; both inert while
// `isWorking`. 12 apart, 16 inside a glass card with 16-point corners.
// Inputs in order: isWorking, archive, keep.
Item {
    id: root

    property bool isWorking: false
    signal archive()
    signal keep()

    readonly property real s: MacTextSize.scale

    objectName: "cancelledEventOffer"
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32

    ControlGlassSurface {
        objectName: "cancelledEventGlass"
        anchors.fill: parent
        radius: 16
        enabled: false
    }

    Column {
        id: column
        x: 16
        y: 16
        width: Math.max(0, root.width - 32)
        spacing: 12

        Text {
            objectName: "cancelledEventQuestion"
            width: parent.width
            text: DesignKit.localized("The event this note is about was cancelled. Archive the note?")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 17 * root.s)
            color: DesignColors.asset("primaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ProminentButton {
            objectName: "cancelledEventArchive"
            width: parent.width
            title: DesignKit.localized("Archive")
            icon: "ic_archive"
            isLoading: root.isWorking
            isDisabled: root.isWorking
            capsWidth: true
            onAction: root.archive()
        }

        TextButton {
            objectName: "cancelledEventKeep"
            width: parent.width
            title: DesignKit.localized("Keep it")
            font: DesignKit.font("Figtree-SemiBold", 17 * root.s)
            enabled: !root.isWorking
            isDisabled: false
            onAction: root.keep()
        }
    }
}
