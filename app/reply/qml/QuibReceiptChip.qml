import QtQuick
import QtQuick.Controls
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Chat.Hover
import Vorla.Reply

// One receipt of the tool trail as a small glass capsule: the action's icon in its tint ("ic_x"
// in "secondaryTextColor" when failed), then the favicons of a search or reading, the badges of
// the connected apps, or else the compact title. 8 inset, at least 32 high, 32 to 260 wide; it
// takes clicks over at least 44 of height (the area may reach past it). Only a receipt with details reacts to the pointer
// and opens (`open`); read as its title, "Failed" or "Completed", and "Opens details" with the
// button trait when it opens, then the words that tell its reply from another's (`replyDescription`,
// as the reply's other controls are described: each reply has a "Thought for a moment").
// Inputs in order: receipt (a receipt map of QuibReplyRules.segments), replyDescription, onOpen.
Item {
    id: root

    property var receipt: ({})
    property string replyDescription: ""
    signal open()

    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string receiptID: root.receipt.id ?? ""
    readonly property string title: root.receipt.title ?? ""
    readonly property string contentKey: root.receipt.contentKey ?? ""
    readonly property bool hasDetails: root.receipt.hasDetails === true
    readonly property bool failed: root.receipt.failed === true
    readonly property string actionName: root.receipt.action ?? ""
    readonly property var sources: root.receipt.sources || []
    readonly property var connectors: root.receipt.connectors || []
    // What follows the icon: "sources", "connectors" or "title".
    readonly property string trailing: (root.actionName === "search" || root.actionName === "reading") && root.sources.length > 0
        ? "sources" : root.actionName === "connection" && root.connectors.length > 0 ? "connectors" : "title"
    readonly property string shownTitle: root.receipt.compactTitle ?? root.title
    readonly property string accessibilityValue: root.failed ? DesignKit.localized("Failed") : DesignKit.localized("Completed")
    readonly property string accessibilityHint: root.hasDetails ? DesignKit.localized("Opens details") : ""
    readonly property color iconColor: root.failed ? DesignColors.asset("secondaryTextColor", root.scheme)
                                                   : QuibReplyRules.actionTint(root.actionName, root.scheme)
    readonly property string iconName: root.failed ? "ic_x" : (root.receipt.iconName ?? "")

    objectName: "quibReceiptChip"
    activeFocusOnTab: root.hasDetails
    implicitWidth: Math.min(260, Math.max(32, content.implicitWidth + 16))
    implicitHeight: Math.max(32, content.implicitHeight)

    Accessible.role: root.hasDetails ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.title
    Accessible.description: DesignKit.sentences([root.accessibilityValue, root.accessibilityHint, root.replyDescription])
    Accessible.focusable: root.hasDetails
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        if (root.hasDetails) root.open()
    }

    ToolTip.visible: root.hovered && root.title !== ""
    ToolTip.delay: 600
    ToolTip.text: root.title

    Keys.onSpacePressed: if (root.hasDetails) root.open()
    Keys.onReturnPressed: if (root.hasDetails) root.open()

    ControlGlassSurface {
        anchors.fill: parent
        radius: height / 2
        hovered: root.hovered
        pressed: root.pressed
    }

    MacHoverHighlight {
        anchors.fill: parent
        radius: height / 2
        enabled: root.hasDetails
    }

    // The clicks land on at least 44 of height, over the whole chip.
    MouseArea {
        id: pointer
        objectName: "chipHitArea"
        y: (root.height - height) / 2
        width: root.width
        height: Math.max(44, root.height)
        enabled: root.hasDetails
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }

    Item {
        anchors.fill: parent

        Row {
            id: content
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Accessible.ignored: true

            Image {
                objectName: "chipIcon"
                readonly property string iconName: root.iconName
                anchors.verticalCenter: parent.verticalCenter
                width: 16 * root.s
                height: 16 * root.s
                fillMode: Image.PreserveAspectFit
                cache: false
                sourceSize: Qt.size(Math.ceil(2 * width), Math.ceil(2 * height)) // qmllint disable type
                source: iconName === "" ? "" : Lumar.templateIcon(AppTheme.theme.iconSource(iconName), root.iconColor)
            }

            SourceFaviconStack {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.trailing === "sources"
                sources: visible ? root.sources : []
                size: 18
            }

            ConnectorLogoStack {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.trailing === "connectors"
                connectors: visible ? root.connectors : []
                size: 18
            }

            Text {
                objectName: "chipTitle"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.trailing === "title"
                width: Math.min(implicitWidth, 260 - 16 - 4 - 16 * root.s)
                text: root.shownTitle
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }
    }
}
