import QtQuick
import PlatformUI
import Vorla.Reply

// The mascot's live tool trail under the user's own message: shown while the environment's
// "chatQuibActivity" names this message (exact comparison), nothing and no space otherwise.
// Inputs in order: messageID.
Item {
    id: root

    property string messageID

    readonly property var quibActivity: Environment.named.chatQuibActivity ?? null // qmllint disable type
    readonly property bool shows: root.quibActivity !== null && root.quibActivity !== undefined
                                  && root.quibActivity.messageID === root.messageID

    objectName: "quibTrail"
    implicitWidth: root.shows ? trail.implicitWidth : 0
    implicitHeight: root.shows ? trail.implicitHeight : 0
    visible: root.shows

    QuibToolTrail {
        id: trail
        width: root.width
        receipts: []
        activity: root.shows ? root.quibActivity : null
    }
}
