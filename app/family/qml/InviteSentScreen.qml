import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The invite link the host e-mailed, or failed to: "Invite sent to …" with "Done" first and
// "Share link" second, or "Couldn’t email your invite" with "Share link" first and "Done"
// second (InviteScreens.sentContent).
// Inputs in order: share (the share flow map), onDone (the signal `done`).
Item {
    id: root
    objectName: "inviteSentScreen"

    property var share: ({})
    signal done()

    readonly property var content: InviteScreens.sentContent(root.share)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    Component.onCompleted: MacAnnouncer.announce(DesignKit.sentences([root.content.headline, root.content.description]))

    InviteHero {
        anchors.fill: parent
        content: root.content
        link: root.share.link !== undefined ? root.share.link : ""
        onDone: root.done()
    }
}
