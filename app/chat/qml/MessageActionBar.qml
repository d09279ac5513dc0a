import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Chat

// The strip under a settled reply: with `showsQuib` the mascot's dock (61.2 tall) and, i apart
// (i = (44 − 16 × s) / 2), the column; else the column alone. The column: the button row
// (pulled i to the left) of Copy, Share, Helpful and Not helpful (when their actions are
// there), the context ring and the metrics button; with a rating, "Thanks for the feedback"
// (announced when a rating asked for here is given) and, after DOWN with a report action, "Report a problem" (or
// "Reported") beside it, or under it when the line is too narrow; with `showsDisclaimer` the AI
// disclaimer, at the foot of a column stretched to the dock's 61.2. Copy and share take the text
// through the link shortening; every copy toasts "Copied". Padding 8 on top, 12 below.
// Inputs in order: text, showsDisclaimer, showsQuib, contextRing, showsInferenceStats,
// inferenceStatsLabel, rating ("UP", "DOWN" or null), isReported, onRateUp, onRateDown,
// onReport (the three actions set from script).
Item {
    id: root

    property string text
    property bool showsDisclaimer: false
    property bool showsQuib: false
    property var contextRing: null
    property bool showsInferenceStats: false
    property var inferenceStatsLabel: null
    property var rating: null
    // A rating asked for with this bar's buttons is heard with its thanks once it is given (the
    // keyboard stays on the button, which says only that it is on).
    property bool ratingAsked: false
    onRatingChanged: {
        if (root.ratingAsked && root.rating !== null && root.rating !== undefined) {
            root.ratingAsked = false
            MacAnnouncer.announce(thanks.text)
        }
    }
    property bool isReported: false
    property var onRateUp: null
    property var onRateDown: null
    property var onReport: null

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property real inset: ChatRowRules.glyphInset(root.s)
    readonly property bool hasRating: root.rating === "UP" || root.rating === "DOWN"
    readonly property bool showsReportControl: root.rating === "DOWN" && typeof root.onReport === "function"
    readonly property font captionFont: DesignKit.font("Figtree-Regular", 12 * root.s)
    readonly property font captionBoldFont: DesignKit.font("Figtree-SemiBold", 12 * root.s)
    readonly property color secondary: DesignColors.asset("secondaryTextColor", root.scheme)
    // Every reply has these controls: each is described by its reply's first words, so that a
    // reader tells which reply it acts on.
    readonly property string controlsDescription: ChatRowRules.replyControlsDescription(root.text)

    function copy() {
        ChatRowRules.copyMessageText(ChatRowRules.shortenedLinkLabels(root.text))
    }

    objectName: "messageActionBar"
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 8 + 12

    Row {
        id: content
        y: 8
        width: root.width
        spacing: root.inset

        ChatQuibDock {
            objectName: "actionBarDock"
            visible: root.showsQuib
            height: 61.2
        }

        Column {
            id: column
            objectName: "actionBarColumn"
            width: content.width - (root.showsQuib ? 56 + root.inset : 0)
            readonly property real naturalHeight: buttons.height + feedback.height
                                                  + (root.showsDisclaimer ? disclaimer.implicitHeight : 0)
            height: Math.max(column.naturalHeight, root.showsQuib ? 61.2 : 0)
            spacing: 0

            Row {
                id: buttons
                objectName: "actionBarButtons"
                x: -root.inset
                spacing: 0

                T.AbstractButton {
                    objectName: "copyButton"
                    implicitWidth: 44
                    implicitHeight: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: DesignKit.localized("Copy response")
                    Accessible.description: root.controlsDescription
                    ToolTip.text: DesignKit.localized("Copy")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    contentItem: ActionGlyph { icon: "ic_copy" }
                    onClicked: root.copy()
                }

                MacShareButton {
                    objectName: "shareButton"
                    text: () => ChatRowRules.shortenedLinkLabels(root.text)
                    accessibleName: DesignKit.localized("Share response")
                    accessibleDescription: root.controlsDescription
                    ToolTip.text: DesignKit.localized("Share")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    ActionGlyph { icon: "ic_share" }
                }

                T.AbstractButton {
                    objectName: "helpfulButton"
                    visible: typeof root.onRateUp === "function"
                    implicitWidth: 44
                    implicitHeight: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: DesignKit.localized("Helpful")
                    Accessible.description: root.controlsDescription
                    // A toggle button, checked (and pressed) while this rating is given.
                    AccessibleToggle.isOn: root.rating === "UP"
                    ToolTip.text: DesignKit.localized("Helpful")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    contentItem: ActionGlyph { icon: "ic_thumbs_up"; isSelected: root.rating === "UP" }
                    onClicked: {
                        const action = root.onRateUp
                        if (typeof action === "function") {
                            root.ratingAsked = true
                            action()
                        }
                    }
                }

                T.AbstractButton {
                    objectName: "notHelpfulButton"
                    visible: typeof root.onRateDown === "function"
                    implicitWidth: 44
                    implicitHeight: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: DesignKit.localized("Not helpful")
                    Accessible.description: root.controlsDescription
                    // A toggle button, checked (and pressed) while this rating is given.
                    AccessibleToggle.isOn: root.rating === "DOWN"
                    ToolTip.text: DesignKit.localized("Not helpful")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    contentItem: ActionGlyph { icon: "ic_thumbs_down"; isSelected: root.rating === "DOWN" }
                    onClicked: {
                        const action = root.onRateDown
                        if (typeof action === "function") {
                            root.ratingAsked = true
                            action()
                        }
                    }
                }

                Loader {
                    objectName: "contextRingSlot"
                    active: root.contextRing !== null && root.contextRing !== undefined
                    visible: active
                    sourceComponent: ContextRingButton {
                        ringState: root.contextRing // qmllint disable unqualified
                        ringSize: 16 * root.s // qmllint disable unqualified
                    }
                }

                Loader {
                    objectName: "inferenceStatsSlot"
                    active: root.showsInferenceStats
                    visible: active
                    sourceComponent: InferenceStatsButton {
                        stats: root.inferenceStatsLabel // qmllint disable unqualified
                    }
                }
            }

            Item {
                id: feedback
                objectName: "feedbackLine"
                visible: root.hasRating
                readonly property bool fitsInRow: !root.showsReportControl
                                                  || thanks.implicitWidth + 12 + reportControl.implicitWidth <= column.width
                width: column.width
                height: !root.hasRating ? 0
                        : feedback.fitsInRow ? Math.max(thanks.height, root.showsReportControl ? reportControl.height : 0)
                                             : thanks.height + 4 + reportControl.height

                Text {
                    textFormat: Text.PlainText
                    id: thanks
                    objectName: "thanksText"
                    width: feedback.fitsInRow ? Math.min(thanks.implicitWidth, feedback.width) : feedback.width
                    y: feedback.fitsInRow ? (feedback.height - thanks.height) / 2 : 0
                    text: DesignKit.localized("Thanks for the feedback")
                    wrapMode: Text.Wrap
                    font: root.captionFont
                    color: root.secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    id: reportControl
                    objectName: "reportControl"
                    visible: root.showsReportControl
                    implicitWidth: root.isReported ? reported.implicitWidth : reportButton.implicitWidth
                    implicitHeight: root.isReported ? reported.implicitHeight : reportButton.implicitHeight
                    width: implicitWidth
                    height: implicitHeight
                    x: feedback.fitsInRow ? thanks.width + 12 : 0
                    y: feedback.fitsInRow ? (feedback.height - reportControl.height) / 2 : thanks.height + 4

                    Text {
                        textFormat: Text.PlainText
                        id: reported
                        objectName: "reportedText"
                        visible: root.isReported
                        text: DesignKit.localized("Reported")
                        font: root.captionBoldFont
                        color: root.secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    TextButton {
                        id: reportButton
                        objectName: "reportProblemButton"
                        visible: !root.isReported
                        title: DesignKit.localized("Report a problem")
                        accessibleDescription: root.controlsDescription
                        font: root.captionBoldFont
                        isDestructive: true
                        isInline: true
                        onAction: {
                            const action = root.onReport
                            if (typeof action === "function")
                                action()
                        }
                    }
                }
            }

            Item {
                objectName: "disclaimerSpacer"
                visible: root.showsDisclaimer
                width: 1
                height: Math.max(0, column.height - column.naturalHeight)
            }

            Text {
                textFormat: Text.PlainText
                id: disclaimer
                objectName: "disclaimerText"
                visible: root.showsDisclaimer
                width: column.width
                text: DesignKit.localized("Vorla is AI and can make mistakes.")
                wrapMode: Text.Wrap
                font: root.captionFont
                color: root.secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
