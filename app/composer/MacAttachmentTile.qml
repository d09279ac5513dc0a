pragma ComponentBehavior: Bound
import QtQuick
import QtQml.Models
import QtQuick.Controls
import QtQuick.Dialogs
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Composer

// A drawn attachment tile (its face is the content) made something to act on, as files on the
// desktop: a click focuses it, a double click or Space opens Preview (the in-app preview window
// over a preview copy), the right-click menu offers "Preview", "Save…" and "Remove" ("Save…"
// asks where and writes the copy off the main thread). While the bytes are fetched a spinner
// shows; a focused tile draws an "accent" ring of radius 16; a failure shows `failureTitle`
// (and `failureMessage`) with "OK" in the application's alert (ErrorAlert). Spoken as `label`, a button whose press is Preview, with
// the named actions "Save…" and "Remove" when offered (attachment_tile_accessibility.hpp).
// Inputs in order: fileName, label, keepsFile, failureTitle, failureMessage, removeAction,
// load(done) (done(bytes or null)).
MacAttachmentTileItem {
    id: root

    property string fileName
    property string label
    property bool keepsFile: false
    property string failureTitle
    property var failureMessage: null
    property var removeAction: null
    property var load: null
    default property alias face: faceHolder.data

    readonly property MacAttachmentTileActions actions: actions
    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property bool hasRemove: typeof root.removeAction === "function"

    objectName: "macAttachmentTile"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.focusable: true
    Accessible.onPressAction: actions.openPreview()
    Keys.onSpacePressed: actions.openPreview()

    MacAttachmentTileActions {
        id: actions
        fileName: root.fileName
        keepsFile: root.keepsFile
        hasRemove: root.hasRemove
        onFocusRequested: root.forceActiveFocus()
        onLoadRequested: {
            const load = root.load
            if (typeof load === "function")
                load(bytes => actions.loaded(bytes))
            else
                actions.loaded(null)
        }
        onSavePanelRequested: {
            saveDialog.selectedFile = actions.proposedSaveUrl
            saveDialog.open()
        }
    }

    Item {
        id: faceHolder
        objectName: "attachmentTileFace"
        anchors.fill: parent
        Accessible.ignored: true
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onSingleTapped: root.forceActiveFocus()
        onDoubleTapped: actions.openPreview()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (actions.menuItems.length > 0) contextMenu.popup()
    }

    // The spinner exists only while the bytes are fetched.
    Repeater {
        model: actions.isOpening ? 1 : 0

        delegate: Rectangle {
            objectName: "attachmentTileSpinner"
            anchors.centerIn: parent
            width: 24 * root.s + 8
            height: width
            radius: width / 2
            color: DesignKit.withOpacity(DesignColors.asset("foregroundColor", root.scheme), 0.9)

            CircularProgressView {
                anchors.centerIn: parent
                width: 24 * root.s
                height: 24 * root.s
                isCompact: true
                tintColor: DesignColors.asset("accent", root.scheme)
            }
        }
    }

    Rectangle {
        objectName: "attachmentTileFocusRing"
        anchors.fill: parent
        radius: 16
        color: "transparent"
        visible: root.activeFocus
        border.width: 2
        border.color: DesignColors.asset("accent", root.scheme)
    }

    Menu {
        id: contextMenu
        objectName: "attachmentTileMenu"

        MenuItem {
            objectName: "attachmentPreview"
            text: DesignKit.localized("Preview")
            visible: root.keepsFile
            height: visible ? implicitHeight : 0
            onTriggered: actions.openPreview()
        }
        MenuItem {
            objectName: "attachmentSave"
            text: DesignKit.localized("Save…")
            visible: root.keepsFile
            height: visible ? implicitHeight : 0
            onTriggered: actions.saveCopy()
        }
        MenuSeparator {
            visible: root.keepsFile && root.hasRemove
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            id: removeItem
            objectName: "attachmentRemove"
            text: DesignKit.localized("Remove")
            visible: root.hasRemove
            height: visible ? implicitHeight : 0
            onTriggered: {
                const remove = root.removeAction
                if (typeof remove === "function")
                    remove()
            }
            contentItem: Text {
                text: removeItem.text
                textFormat: Text.PlainText
                font: removeItem.font
                color: DesignColors.asset("errorColor", root.scheme)
                leftPadding: removeItem.leftPadding
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }

    // The failure, in the application's one alert (a controls Dialog's standard buttons, torn
    // down with its tile, crash the accessibility bridge that reads them).
    ErrorAlert {
        id: failureAlert
        objectName: "attachmentTileAlert"
        readonly property bool hasMessage: root.failureMessage !== null && root.failureMessage !== undefined

        title: failureAlert.hasMessage ? root.failureTitle : null
        text: actions.failed ? (failureAlert.hasMessage ? root.failureMessage : root.failureTitle) : null
        onDismiss: actions.failed = false
    }

    FileDialog {
        id: saveDialog
        objectName: "attachmentSaveDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: actions.saveFilters
        onAccepted: actions.finishSavePanel(saveDialog.selectedFile)
        onRejected: actions.finishSavePanel("")
    }

    // The preview window exists only while a copy is on show.
    Instantiator { // qmllint disable import type
        model: actions.hasPreview ? 1 : 0 // qmllint disable type

        delegate: AttachmentPreviewWindow {
            visible: true
            fileName: root.fileName
            url: actions.previewUrl
            kind: actions.previewKind
            text: actions.previewText
            onClosed: actions.closePreview()
        }
    }
}
