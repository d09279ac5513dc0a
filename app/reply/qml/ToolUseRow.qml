import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Markdown
import Vorla.Reply

// One step of the assistant's work as a compact line: a status disc (24 × s, the tint at 15 %,
// the glyph 12 × s), the title (Figtree SemiBold 12 × s in the tint, wrapping) and, with a
// result, a chevron that turns down while the result is unfolded below (Markdown, chat style,
// indented 24 × s + 8). A click folds and unfolds (0.2 s); while in progress the line pulses
// between full and 0.4 opacity every 0.8 s. Once over, with rich cards on and a presentation,
// the card of the presentation shows under the line.
// Inputs in order: toolName, summary (text or null), result (text or null), presentation (a
// presentation map or null), status (ToolCardRules.InProgress, .Completed, .Failed), iconName.
Column {
    id: root

    property string toolName
    property var summary: null
    property var result: null
    property var presentation: null
    property int status: ToolCardRules.InProgress
    property string iconName: "ic_terminal"

    property bool isExpanded: false
    property bool isPulsing: false

    readonly property real s: MacTextSize.scale
    readonly property bool hasResult: root.result !== null && root.result !== undefined
    readonly property bool inProgress: root.status === ToolCardRules.InProgress
    readonly property string title: ToolCardRules.toolUseTitle(root.toolName, root.summary, root.status)
    readonly property color statusTint: DesignColors.asset(ToolCardRules.toolUseStatusTint(root.status),
                                                           Environment.colorScheme)
    readonly property string statusIcon: ToolCardRules.toolUseStatusIcon(root.iconName, root.status)
    readonly property bool showsCard: !root.inProgress && QuibReplyRules.richToolCards
                                      && root.presentation !== null && root.presentation !== undefined
    // 1 while the result is unfolded, eased over 0.2 s.
    property real unfolded: root.isExpanded ? 1 : 0

    function toggleExpanded() {
        if (!root.hasResult)
            return
        root.isExpanded = !root.isExpanded
    }

    function startPulse() {
        if (!root.inProgress)
            return
        root.isPulsing = true
    }

    objectName: "toolUseRow"
    width: parent ? parent.width : implicitWidth
    spacing: 0
    Component.onCompleted: root.startPulse()

    Behavior on unfolded {
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

    Item {
        id: header
        objectName: "toolUseHeader"
        width: root.width
        height: line.implicitHeight + 8
        opacity: root.inProgress && root.isPulsing ? pulse.level : 1
        Accessible.role: Accessible.Button
        Accessible.name: root.title

        // The pulse's level: 1 → 0.4 over 0.8 s and back, for as long as the step runs.
        QtObject {
            id: pulse
            objectName: "toolUsePulse"
            property real level: 1
        }
        SequentialAnimation {
            objectName: "toolUsePulseAnimation"
            running: root.inProgress && root.isPulsing
            loops: Animation.Infinite
            NumberAnimation { target: pulse; property: "level"; from: 1; to: 0.4; duration: 800; easing.type: Easing.InOutQuad }
            NumberAnimation { target: pulse; property: "level"; from: 0.4; to: 1; duration: 800; easing.type: Easing.InOutQuad }
            onStopped: pulse.level = 1
        }

        Row {
            id: line
            y: 4
            width: parent.width
            spacing: 8

            Rectangle {
                id: disc
                objectName: "toolUseDisc"
                anchors.verticalCenter: parent.verticalCenter
                width: 24 * root.s
                height: width
                radius: width / 2
                color: Qt.rgba(root.statusTint.r, root.statusTint.g, root.statusTint.b, 0.15)

                TemplateIcon {
                    objectName: "toolUseGlyph"
                    anchors.centerIn: parent
                    iconName: root.statusIcon
                    color: root.statusTint
                    side: 12 * root.s
                }
            }

            Text {
                objectName: "toolUseTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: line.width - disc.width - line.spacing - (chevron.visible ? chevron.width + line.spacing : 0)
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                color: root.statusTint
                Accessible.ignored: true
            }

            TemplateIcon {
                id: chevron
                objectName: "toolUseChevron"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasResult
                iconName: "ic_chevron_right"
                color: root.statusTint
                side: 12 * root.s
                rotation: root.isExpanded ? 90 : 0
                Behavior on rotation {
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                }
            }
        }

        MouseArea {
            objectName: "toolUseButton"
            anchors.fill: parent
            cursorShape: root.hasResult ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: root.toggleExpanded()
        }
    }

    Item {
        objectName: "toolUseCardSlot"
        visible: root.showsCard
        width: root.width
        height: visible ? card.height + 4 : 0

        RichToolPresentationView {
            id: card
            y: 4
            width: parent.width
            presentation: root.presentation
        }
    }

    Item {
        id: resultSlot
        objectName: "toolUseResult"
        visible: root.hasResult && root.unfolded > 0
        width: root.width
        height: visible ? (markdown.implicitHeight + 4) * root.unfolded : 0
        clip: true

        MarkdownText {
            id: markdown
            objectName: "toolUseResultText"
            x: 24 * root.s + 8
            y: 4 - (1 - root.unfolded) * 12
            width: resultSlot.width - x
            opacity: root.unfolded
            text: root.hasResult ? root.result : ""
            isTypingPreview: false
            style: MarkdownTextState.Chat
            linksAddresses: false
        }
    }
}
