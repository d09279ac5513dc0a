import QtQuick
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Settings

// The on-device model card: the variants the models view model offers (those `variantFilter`
// accepts), each a box of its own 12 apart, with the storage box below when space is short; or,
// when nothing can be offered, the box that says why. Each box wears the chrome of `style`. The
// view model decides every text and control; a click is one call on it. Three alerts: the
// removal (while the shared state confirms one; closing it cancels it, after "Uninstall" has
// confirmed), the details and the discard of the row as it was when clicked.
// Inputs in order: viewModel (its owner's ModelCardViewModel), style, onModelActivated (none:
// nothing runs), variantFilter (none: every id), allowsUninstall.
Item {
    id: root

    required property ModelCardViewModel viewModel
    property int style: ModelCardStyle.Card
    property var onModelActivated: null
    property var variantFilter: null
    property bool allowsUninstall: true
    // The rows held by the details and discard alerts (heldRow's copies), or null.
    property var modelInfo: null
    property var discardingDownload: null

    readonly property int scheme: Environment.colorScheme
    readonly property real s: MacTextSize.scale
    readonly property string box: root.viewModel.box

    objectName: "modelCard"
    implicitWidth: 360
    implicitHeight: root.box === "list" ? list.implicitHeight : unavailable.height

    // The rows' controls follow the caller's choice.
    onAllowsUninstallChanged: root.viewModel.allowsUninstall = root.allowsUninstall
    Component.onCompleted: root.viewModel.allowsUninstall = root.allowsUninstall

    ModelCardChrome {
        id: unavailable
        objectName: "modelCardUnavailable"
        visible: root.box !== "list"
        width: root.width
        height: visible ? unavailableTexts.implicitHeight + 24 : 0
        style: root.style

        Column {
            id: unavailableTexts
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 8

            Text {
                objectName: "modelCardUnavailableTitle"
                width: parent.width
                text: DesignKit.localized("On-device AI unavailable")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Bold", 17 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "modelCardUnavailableBody"
                width: parent.width
                text: root.box === "unsupportedBuild"
                    ? DesignKit.localized("This build doesn’t include a compatible local inference runtime.")
                    : DesignKit.localized("This device doesn’t have enough memory to run Vorla’s on-device AI. Nothing is available to download.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Column {
        id: list
        objectName: "modelCardList"
        visible: root.box === "list"
        width: root.width
        spacing: 12

        // The delegates read the card's ids (Qt 6.4's lint takes them for unqualified).
        // qmllint disable unqualified
        Repeater {
            model: root.viewModel.rows
            delegate: ModelCardRow {
                id: rowBox
                required property var model
                row: rowBox.model
                width: list.width
                visible: !root.variantFilter || root.variantFilter(rowBox.model.id)
                style: root.style
                activeMarkLabel: root.viewModel.activeMarkLabel
                downloadLabel: root.viewModel.downloadLabel(rowBox.model.displayName, root.viewModel.hasError)
                onChosen: {
                    if (root.viewModel.select(rowBox.model.id) && root.onModelActivated)
                        root.onModelActivated()
                }
                onInformation: root.modelInfo = root.viewModel.heldRow(rowBox.model.id)
                onDownload: root.viewModel.install(rowBox.model.id)
                onProgress: root.viewModel.progress(rowBox.model.id)
                onDiscard: root.discardingDownload = root.viewModel.heldRow(rowBox.model.id)
                onRemove: root.viewModel.requestUninstall(rowBox.model.id)
            }
        }

        ModelCardChrome {
            id: storage
            objectName: "modelCardStorage"
            readonly property var shortfall: root.viewModel.storageShortfall
            visible: shortfall !== null && shortfall !== undefined
            width: list.width
            height: storageTexts.implicitHeight + 24
            style: root.style
            Accessible.role: Accessible.StaticText
            Accessible.name: visible ? DesignKit.sentences([DesignKit.localized("Not enough storage"), shortfall.message]) : ""

            Column {
                id: storageTexts
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 8
                Accessible.ignored: true

                Row {
                    spacing: 8
                    Image {
                        objectName: "modelCardStorageIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20 * root.s
                        height: 20 * root.s
                        fillMode: Image.PreserveAspectFit
                        cache: false
                        sourceSize: Qt.size(width, height) // qmllint disable type
                        source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_alert_circle"), "#EF4444")
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: DesignKit.localized("Not enough storage")
                        textFormat: Text.PlainText
                        font: DesignKit.font("Figtree-Bold", 17 * root.s)
                        color: DesignColors.asset("primaryTextColor", root.scheme)
                        Accessible.ignored: true
                    }
                }
                Text {
                    objectName: "modelCardStorageMessage"
                    width: parent.width
                    text: storage.visible ? storage.shortfall.message : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 15 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    // This desktop has no storage page in its system settings to point to.
                    text: DesignKit.localized("To free up space, delete files you no longer need, then try again.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", root.scheme)
                    Accessible.ignored: true
                }
            }
        }
    }

    ErrorAlert {
        objectName: "modelCardUninstallAlert"
        title: DesignKit.localized("Uninstall model?")
        text: root.viewModel.confirmingDelete
            ? DesignKit.localized("This deletes the model from your device. You’ll need to download it again to use it.")
            : null
        buttons: [{ title: DesignKit.localized("Uninstall"), role: "destructive" },
                  { title: DesignKit.localized("Cancel"), role: "cancel" }]
        // "Uninstall" confirms first; any closing then cancels, which no longer stops the removal.
        onAction: (index) => { if (index === 0) root.viewModel.confirmUninstall() }
        onDismiss: root.viewModel.cancelUninstall()
    }

    ErrorAlert {
        objectName: "modelCardDetailsAlert"
        title: root.modelInfo ? root.modelInfo.detailsTitle : root.viewModel.detailsFallbackTitle()
        text: root.modelInfo ? root.modelInfo.detailsMessage : null
        onDismiss: root.modelInfo = null
    }

    ErrorAlert {
        objectName: "modelCardDiscardAlert"
        title: DesignKit.localized("Discard download?")
        text: root.discardingDownload
            ? DesignKit.localized("This removes the partial download. You’ll need to download the model again.")
            : null
        buttons: [{ title: DesignKit.localized("Discard"), role: "destructive" },
                  { title: DesignKit.localized("Keep download"), role: "cancel" }]
        onAction: (index) => { if (index === 0) root.viewModel.discardDownload(root.discardingDownload.id) }
        onDismiss: root.discardingDownload = null
    }
}
