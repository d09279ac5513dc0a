import QtQuick
import QtQuick.Templates as T
import Vorla.DesignKit
import Vorla.Reply
import Vorla.Chat.Screen

// Placed in a screen that shows a chat: while `isInFront`, the chat menu's "Show Privacy
// Details" opens the secure-chain sheet over the window, built afresh from `chat`'s state each
// time it opens (the first active model option's label, effort label and brand; "Private AI"
// without one), "Check again" forcing a check. Every other request, and every request while not
// in front, is left alone. It shows nothing of its own.
// Inputs in order: chat, isInFront.
Item {
    id: root

    required property var chat
    property bool isInFront: false
    // The sheet is up.
    property bool showsPrivacyDetails: false

    objectName: "macChatMenuSheets"
    width: 0
    height: 0

    MacChatMenuRequests {
        active: root.isInFront
        onPrivacyDetails: root.showsPrivacyDetails = true
    }

    MacPrivacyDetails {
        id: details
        chat: root.chat
    }

    T.Popup {
        id: sheet
        objectName: "macChatPrivacyPopup"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: sheet }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 520
        height: 620
        visible: root.showsPrivacyDetails
        closePolicy: T.Popup.CloseOnEscape
        onClosed: root.showsPrivacyDetails = false

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Item {}

        contentItem: Loader {
            objectName: "macChatPrivacyLoader"
            // Made anew each time it is presented: nothing expanded, no alert.
            active: sheet.visible
            sourceComponent: SecureChainSheet {
                chain: details.chain // qmllint disable unqualified
                modelLabel: details.modelLabel // qmllint disable unqualified
                effortLabel: details.effortLabel // qmllint disable unqualified
                brand: details.brand // qmllint disable unqualified
                reportURL: () => details.reportURL() // qmllint disable unqualified
                onCheck: details.check() // qmllint disable unqualified
                onClose: root.showsPrivacyDetails = false // qmllint disable unqualified
            }
        }
    }
}
