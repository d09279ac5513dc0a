import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// The receipts of one segment of a reply as chips in a wrapping row (4 apart), and under them,
// 8 apart, the live row of the mascot's activity (none while it prepares or writes: the mascot
// shows those elsewhere). A chip with details opens its sheet; when the sheet closes, focus
// returns to the chip that opened it. Chips fade and grow in from 0.9 at their leading edge;
// a change of the receipts' content keys moves them, and the live row fades in and out; none
// of it under reduce motion.
// Inputs in order: receipts (receipt maps of QuibReplyRules.segments), activity (an activity
// map or null), replyDescription (what tells the chips' reply from another's, see QuibReceiptChip).
Item {
    id: root

    property var receipts: []
    property var activity: null
    property string replyDescription: ""

    // The receipt whose sheet is shown, the id of the one opened last, the chip to focus.
    property var selectedReceipt: null
    property var openedReceiptId: null
    property var focusedReceiptId: null

    readonly property bool reduceMotion: Environment.reduceMotion
    readonly property var visibleActivity: root.activity && root.activity.action !== "preparing"
                                           && root.activity.action !== "writing" ? root.activity : null
    readonly property var changeKeys: (root.receipts || []).map(r => r.contentKey)
    readonly property string changeKeyText: JSON.stringify(root.changeKeys)
    readonly property string selectedID: root.selectedReceipt ? root.selectedReceipt.id : ""
    // Chips or the live row (also while it fades out).
    readonly property bool showsAnything: (root.receipts || []).length > 0 || root.shownActivity !== null
    // While true, chips move to their new places with an animation.
    property bool settling: false
    // The activity the live row shows, kept while it fades out.
    property var shownActivity: null

    objectName: "quibToolTrail"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    onChangeKeyTextChanged: {
        if (root.reduceMotion)
            return
        settle.restart()
    }
    onSelectedIDChanged: {
        if (root.selectedID !== "") {
            root.openedReceiptId = root.selectedID
            sheet.open()
        } else {
            sheet.close()
        }
    }
    onVisibleActivityChanged: {
        fadeOut.stop()
        if (root.visibleActivity) {
            const arriving = root.shownActivity === null
            root.shownActivity = root.visibleActivity
            if (arriving && !root.reduceMotion)
                fadeIn.restart()
            else if (!fadeIn.running)
                liveHolder.opacity = 1
        } else if (root.shownActivity !== null) {
            fadeIn.stop()
            if (root.reduceMotion)
                root.shownActivity = null
            else
                fadeOut.restart()
        }
    }
    Component.onCompleted: root.shownActivity = root.visibleActivity

    NumberAnimation {
        id: fadeIn
        target: liveHolder
        property: "opacity"
        from: 0
        to: 1
        duration: 250
        easing.type: Easing.InOutQuad
    }
    SequentialAnimation {
        id: fadeOut
        NumberAnimation { target: liveHolder; property: "opacity"; to: 0; duration: 250; easing.type: Easing.InOutQuad }
        // Ends on what is visible: nothing, as a new activity stops the fade. A script, not a
        // PropertyAction, whose null would arrive as undefined (no null) and keep the live row.
        ScriptAction { script: root.shownActivity = root.visibleActivity }
        PropertyAction { target: liveHolder; property: "opacity"; value: 1 }
    }

    SequentialAnimation {
        id: settle
        PropertyAction { target: root; property: "settling"; value: true }
        PauseAnimation { duration: 350 }
        PropertyAction { target: root; property: "settling"; value: false }
    }

    // The sheet was dismissed (its close action, Escape): focus goes back to the chip opened.
    function sheetClosed() {
        if (root.selectedReceipt !== null)
            root.selectedReceipt = null
        root.focusedReceiptId = root.openedReceiptId
        for (let i = 0; i < chips.count; ++i) {
            const chip = chips.itemAt(i)
            if (chip && chip.receiptID === root.focusedReceiptId)
                chip.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 8

        FlowLayout {
            objectName: "trailChips"
            width: root.width
            visible: (root.receipts || []).length > 0
            spacing: 4

            Repeater {
                id: chips
                model: root.receipts || []
                delegate: QuibReceiptChip {
                    id: chip
                    required property var modelData
                    receipt: modelData
                    replyDescription: root.replyDescription // qmllint disable unqualified
                    transformOrigin: Item.Left
                    onOpen: root.selectedReceipt = chip.modelData // qmllint disable unqualified

                    Behavior on x {
                        enabled: root.settling // qmllint disable unqualified
                        NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
                    }
                    Behavior on y {
                        enabled: root.settling // qmllint disable unqualified
                        NumberAnimation { duration: 350; easing.type: Easing.OutCubic }
                    }
                    ParallelAnimation {
                        running: !root.reduceMotion // qmllint disable unqualified
                        NumberAnimation { target: chip; property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutCubic }
                        NumberAnimation { target: chip; property: "scale"; from: 0.9; to: 1; duration: 350; easing.type: Easing.OutCubic }
                    }
                }
            }
        }

        Item {
            id: liveHolder
            objectName: "liveHolder"
            width: root.width
            height: live.item ? live.item.implicitHeight : 0 // qmllint disable type
            visible: root.shownActivity !== null

            Loader {
                id: live
                width: parent.width
                active: root.shownActivity !== null
                sourceComponent: QuibLiveActivity {
                    activity: root.shownActivity // qmllint disable unqualified
                }
            }
        }
    }

    // The details of the selected receipt, in the window, while one is selected.
    T.Popup {
        id: sheet
        objectName: "receiptDetailsPopup"
        // Named for assistive technologies after the page it shows.
        SheetAccessibleName { popup: sheet }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        width: 520
        // As high as the sheet it shows fits its content.
        height: sheet.contentItem && sheet.contentItem.item ? sheet.contentItem.item.implicitHeight : 0 // qmllint disable type
        closePolicy: T.Popup.CloseOnEscape
        onClosed: root.sheetClosed()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
        background: Rectangle {
            radius: 16
            color: "transparent"
        }

        contentItem: Loader {
            active: sheet.visible
            sourceComponent: QuibReceiptDetails {
                receipt: root.selectedReceipt ?? ({}) // qmllint disable unqualified
                onClose: root.selectedReceipt = null // qmllint disable unqualified
            }
        }
    }
}
