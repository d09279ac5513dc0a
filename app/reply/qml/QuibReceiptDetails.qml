import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Markdown
import Vorla.Reply

// The sheet of one receipt of the tool trail: 520 wide and as high as its scrolled content with
// the header's inset (at most 620), under the flow chrome's modal root titled `detailsTitle`
// with the close title "Close details" (its close button calls `close`). The body, 16 apart and
// 16 in from every side: the receipt's header (icon, title, summary; not for a receipt with
// apps), its apps with their tools, its web sources (http and https only, each a link that
// opens in the browser; six of seven or more until "Show N more"), and its steps with their
// outputs unfolded on demand (JSON pretty-printed), or for reasoning the reasoning text as
// Markdown. A desktop sheet: no detents and no drag indicator.
// Inputs in order: receipt (a receipt map of QuibReplyRules.segments), onClose.
Item {
    id: root

    property var receipt: ({})
    signal close()

    // The view's own state: the source list no longer cut at six; the height last measured.
    property bool showsAllSources: false
    property var fittedHeight: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property string action: root.receipt.action ?? ""
    readonly property bool isThinking: root.action === "thinking"
    readonly property string title: root.receipt.title ?? ""
    readonly property string detailsTitle: QuibReplyRules.detailsTitle(root.receipt)
    readonly property var summary: QuibReplyRules.detailsSummary(root.receipt)
    // Whether there is a summary: none comes as undefined.
    readonly property bool hasSummary: root.summary !== null && root.summary !== undefined
    readonly property bool showsHeader: QuibReplyRules.showsDetailsHeader(root.receipt)
    readonly property var connectors: root.receipt.connectors ?? []
    readonly property var sources: root.receipt.sources ?? []
    readonly property var steps: root.receipt.steps ?? []
    readonly property var webSources: QuibReplyRules.webSources(root.sources)
    readonly property int shownSources: QuibReplyRules.shownSourceRows(root.webSources.length, root.showsAllSources)
    readonly property int hiddenSources: root.webSources.length - root.shownSources
    readonly property bool anyStepBody: root.steps.some(step => step.body !== null && step.body !== undefined)
    readonly property color tint: QuibReplyRules.actionTint(root.action, root.scheme)
    readonly property color primary: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property real measuredHeight: body.implicitHeight + scroller.topMargin + scroller.bottomMargin
    readonly property var sheetHeight: QuibReplyRules.fittedSheetHeight(root.fittedHeight)
    // The rows that the show-more button reveals fade in.
    property real revealOpacity: 1

    objectName: "quibReceiptDetails"
    implicitWidth: 520
    implicitHeight: root.sheetHeight ?? body.implicitHeight
    width: 520
    height: root.implicitHeight

    onMeasuredHeightChanged: root.fittedHeight = root.measuredHeight
    Component.onCompleted: {
        // Assistive technologies go to the sheet's title as it opens.
        root.Environment.named.macFocusesHeaderTitle = true // qmllint disable type
        root.fittedHeight = root.measuredHeight
    }

    NumberAnimation {
        id: reveal
        target: root
        property: "revealOpacity"
        to: 1
        duration: 200
        easing.type: Easing.InOutQuad
    }

    ModalFlowScaffold {
        objectName: "receiptDetailsScaffold"
        anchors.fill: parent
        navigation: FlowChrome.modalRoot(root.detailsTitle, DesignKit.localized("Close details"), () => root.close())

        Flickable {
            id: scroller
            objectName: "receiptDetailsScroll"
            anchors.fill: parent
            topMargin: scroller.Environment.named.macFlowHeaderInset ?? 0 // qmllint disable type
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { active: scroller.contentHeight + scroller.topMargin > scroller.height; Accessible.ignored: true }
            onTopMarginChanged: if (scroller.contentY <= 0) scroller.contentY = -scroller.topMargin
            Component.onCompleted: scroller.contentY = -scroller.topMargin

            Column {
                id: body
                objectName: "receiptDetailsBody"
                width: scroller.width
                padding: 16
                spacing: 16

                readonly property real innerWidth: body.width - 32

                // The header, read as one element.
                Row {
                    objectName: "receiptDetailsHeader"
                    visible: root.connectors.length === 0 && root.showsHeader
                    width: body.innerWidth
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.hasSummary ? root.title + ", " + root.summary : root.title

                    Rectangle {
                        objectName: "receiptDetailsIconDisc"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20 * root.s + 16
                        height: width
                        radius: width / 2
                        color: DesignKit.withOpacity(root.tint, 0.1)

                        TemplateIcon {
                            objectName: "receiptDetailsIcon"
                            anchors.centerIn: parent
                            side: 20 * root.s
                            iconName: root.receipt.failed ? "ic_x" : (root.receipt.iconName ?? "")
                            color: root.receipt.failed ? root.secondary : root.tint
                        }
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20 * root.s - 28
                        spacing: 4
                        Accessible.ignored: true

                        Text {
                            objectName: "receiptDetailsTitle"
                            width: parent.width
                            text: root.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Bold", 17 * root.s)
                            color: root.primary
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "receiptDetailsSummary"
                            visible: root.hasSummary
                            width: parent.width
                            text: root.summary ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Regular", 15 * root.s)
                            color: root.secondary
                            Accessible.ignored: true
                        }
                    }
                }

                ReceiptDetailsSection {
                    objectName: "receiptAppsSection"
                    visible: root.connectors.length > 0
                    width: body.innerWidth
                    title: DesignKit.localized("Apps")

                    Repeater {
                        model: root.connectors
                        delegate: Column {
                            id: appRow
                            required property var modelData
                            required property int index
                            readonly property string toolNames: (appRow.modelData.tools ?? []).map(t => t.name).join(" · ")
                            width: body.innerWidth // qmllint disable unqualified

                            AgentsCardDivider { visible: appRow.index > 0 }

                            Row {
                                objectName: "receiptAppRow"
                                x: 14
                                width: parent.width - 28
                                topPadding: 14
                                bottomPadding: 14
                                spacing: 12
                                Accessible.role: Accessible.StaticText
                                Accessible.name: appRow.toolNames === "" ? appRow.modelData.name : appRow.modelData.name + ", " + appRow.toolNames

                                ConnectorBadge {
                                    connector: appRow.modelData
                                    size: 32
                                    Accessible.ignored: true
                                }

                                Column {
                                    width: parent.width - 44
                                    spacing: 4
                                    Accessible.ignored: true

                                    Text {
                                        objectName: "receiptAppName"
                                        width: parent.width
                                        text: appRow.modelData.name
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: DesignKit.font("Figtree-SemiBold", 17 * root.s) // qmllint disable unqualified
                                        color: root.primary // qmllint disable unqualified
                                        Accessible.ignored: true
                                    }
                                    Text {
                                        objectName: "receiptAppTools"
                                        visible: appRow.toolNames !== ""
                                        width: parent.width
                                        text: appRow.toolNames
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: DesignKit.font("Figtree-Regular", 13 * root.s) // qmllint disable unqualified
                                        color: root.secondary // qmllint disable unqualified
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }

                ReceiptDetailsSection {
                    objectName: "receiptSourcesSection"
                    visible: root.sources.length > 0
                    width: body.innerWidth
                    title: DesignKit.localized("Sources")

                    Repeater {
                        model: root.webSources.slice(0, root.shownSources)
                        delegate: Column {
                            id: sourceEntry
                            required property var modelData
                            required property int index
                            width: body.innerWidth // qmllint disable unqualified
                            opacity: sourceEntry.index >= 6 ? root.revealOpacity : 1 // qmllint disable unqualified

                            AgentsCardDivider { visible: sourceEntry.index > 0 }

                            // A link to a reader, as the row opens its address in the browser.
                            TextLink {
                                id: sourceRow
                                objectName: "receiptSourceRow"
                                readonly property string url: sourceEntry.modelData.url
                                readonly property real padding: 14
                                width: parent.width
                                implicitHeight: sourceContent.implicitHeight + 2 * sourceRow.padding
                                Accessible.name: sourceEntry.modelData.accessibilityLabel
                                Accessible.description: DesignKit.localized("Opens in your browser")
                                onActivated: QuibReplyRules.openSource(sourceRow, sourceRow.url)

                                Row {
                                    id: sourceContent
                                    x: sourceRow.padding
                                    y: sourceRow.padding
                                    spacing: 12

                                    SourceFavicon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        url: sourceRow.url
                                        size: 20 * root.s // qmllint disable unqualified
                                    }

                                    Column {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: sourceRow.width - 2 * sourceRow.padding - 20 * root.s - 16 * root.s - 24 // qmllint disable unqualified
                                        spacing: 4

                                        Text {
                                            objectName: "receiptSourcePrimary"
                                            width: parent.width
                                            text: sourceEntry.modelData.primary
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            font: DesignKit.font("Figtree-Regular", 15 * root.s) // qmllint disable unqualified
                                            color: root.primary // qmllint disable unqualified
                                            Accessible.ignored: true
                                        }
                                        Text {
                                            objectName: "receiptSourceHost"
                                            visible: sourceEntry.modelData.secondary !== null
                                            width: parent.width
                                            text: sourceEntry.modelData.secondary ?? ""
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: DesignKit.font("Figtree-Regular", 12 * root.s) // qmllint disable unqualified
                                            color: root.secondary // qmllint disable unqualified
                                            Accessible.ignored: true
                                        }
                                    }

                                    TemplateIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        iconName: "ic_arrow_up_right"
                                        side: 16 * root.s // qmllint disable unqualified
                                        color: root.secondary // qmllint disable unqualified
                                    }
                                }
                            }
                        }
                    }

                    AgentsCardDivider { visible: root.hiddenSources > 0 }

                    T.AbstractButton {
                        id: showMore
                        objectName: "receiptShowMoreSources"
                        visible: root.hiddenSources > 0
                        width: body.innerWidth
                        padding: 14
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: QuibReplyRules.showMoreText(root.hiddenSources)
                        // The rows it reveals fade in over 0.2 s.
                        onClicked: {
                            if (!root.Environment.reduceMotion) {
                                root.revealOpacity = 0
                                reveal.restart()
                            }
                            root.showsAllSources = true
                        }

                        contentItem: Text {
                            objectName: "receiptShowMoreText"
                            text: QuibReplyRules.showMoreText(root.hiddenSources)
                            textFormat: Text.PlainText
                            font: DesignKit.font("Figtree-Bold", 15 * root.s)
                            color: DesignColors.asset("accent", root.scheme)
                            Accessible.ignored: true
                        }
                    }
                }

                ReceiptDetailsSection {
                    objectName: "receiptStepsSection"
                    visible: !root.isThinking && root.anyStepBody
                    width: body.innerWidth
                    title: root.steps.length === 1 ? DesignKit.localized("Step") : DesignKit.localized("Steps")

                    Repeater {
                        model: root.isThinking ? [] : root.steps
                        delegate: Column {
                            id: stepEntry
                            required property var modelData
                            required property int index
                            readonly property bool hasBody: stepEntry.modelData.body !== null && stepEntry.modelData.body !== undefined
                            width: body.innerWidth // qmllint disable unqualified

                            AgentsCardDivider { visible: stepEntry.index > 0 }

                            Column {
                                objectName: "receiptStepRow"
                                x: 14
                                width: parent.width - 28
                                topPadding: 14
                                bottomPadding: 14
                                spacing: 8

                                Row {
                                    width: parent.width
                                    spacing: 8

                                    TemplateIcon {
                                        objectName: "receiptStepStatus"
                                        iconName: stepEntry.modelData.failed ? "ic_x" : "ic_check"
                                        side: 16 * root.s // qmllint disable unqualified
                                        color: stepEntry.modelData.failed ? root.secondary : DesignColors.asset("accent", root.scheme)
                                        Accessible.role: Accessible.Graphic
                                        Accessible.name: stepEntry.modelData.failed ? DesignKit.localized("Failed") : DesignKit.localized("Completed")
                                    }
                                    Text {
                                        objectName: "receiptStepTitle"
                                        width: parent.width - 16 * root.s - 8 // qmllint disable unqualified
                                        text: stepEntry.modelData.title
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: DesignKit.font("Figtree-Regular", 15 * root.s) // qmllint disable unqualified
                                        color: root.primary // qmllint disable unqualified
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }

                                Loader {
                                    width: parent.width
                                    active: stepEntry.hasBody
                                    visible: active
                                    sourceComponent: DisclosureRow {
                                        objectName: "receiptStepOutput"
                                        width: parent ? parent.width : 0
                                        title: DesignKit.localized("Output")
                                        accessibilityLabel: QuibReplyRules.outputAccessibilityLabel(stepEntry.modelData.title) // qmllint disable unqualified
                                        font: DesignKit.font("Figtree-Regular", 13 * root.s) // qmllint disable unqualified
                                        color: root.secondary // qmllint disable unqualified
                                        content: Component {
                                            TextEdit {
                                                objectName: "receiptStepOutputText"
                                                readonly property string shown: QuibReplyRules.prettyToolOutput(stepEntry.modelData.body ?? "") // qmllint disable unqualified
                                                width: parent ? parent.width : 0
                                                text: shown
                                                textFormat: TextEdit.PlainText
                                                readOnly: true
                                                selectByMouse: true
                                                wrapMode: TextEdit.Wrap
                                                font.family: "monospace"
                                                font.pixelSize: 12 * root.s // qmllint disable unqualified
                                                color: root.secondary // qmllint disable unqualified
                                                Accessible.role: Accessible.StaticText
                                                Accessible.name: shown
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // Reasoning: each step's text straight in the body, titled when there are several.
                Repeater {
                    model: root.isThinking ? root.steps : []
                    delegate: Column {
                        id: thought
                        required property var modelData
                        required property int index
                        readonly property bool hasBody: thought.modelData.body !== null && thought.modelData.body !== undefined
                        objectName: "receiptReasoningStep"
                        visible: thought.hasBody
                        width: body.innerWidth // qmllint disable unqualified
                        spacing: 8

                        Text {
                            objectName: "receiptReasoningTitle"
                            visible: root.steps.length > 1 // qmllint disable unqualified
                            width: parent.width
                            text: thought.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: DesignKit.font("Figtree-Regular", 13 * root.s) // qmllint disable unqualified
                            color: root.secondary // qmllint disable unqualified
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        MarkdownText {
                            objectName: "receiptReasoningText"
                            width: parent.width
                            text: thought.modelData.body ?? ""
                            isTypingPreview: false
                            style: MarkdownTextState.Chat
                            linksAddresses: false
                        }
                        Rectangle {
                            objectName: "receiptReasoningDivider"
                            visible: thought.index < root.steps.length - 1 // qmllint disable unqualified
                            width: parent.width
                            height: 1
                            color: DesignColors.asset("borderColorSubtle", root.scheme) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
