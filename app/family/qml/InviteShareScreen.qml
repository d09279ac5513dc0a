import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Family

// The invite link made without an e-mail: the pushed hero step "Send them your invite link"
// naming the invitee's address, with "Share link" (the share menu over it) and "Done".
// Inputs in order: email, link, onDone (the signal `done`).
Item {
    id: root
    objectName: "inviteShareScreen"

    property string email
    property string link
    signal done()

    readonly property var content: InviteScreens.shareContent(root.email)

    width: parent ? parent.width : implicitWidth
    height: parent ? parent.height : implicitHeight

    InviteHero {
        anchors.fill: parent
        content: root.content
        link: root.link
        onDone: root.done()
    }
}
