import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components

// A ready-made settings row: a leading badge (wins) or icon, up to three lines of text and, at
// the trailing side, the attention dot, the trailing text, the chevron and a spinner. With a
// trailing text the value sits beside the texts or, when some word of them would not fit, below
// them (TrailingValueLayout). With an `action` the row is a borderless button: each activation
// flips the haptic trigger (one soft impact at 0.5), then calls the action; disabled or loading
// it shows no wash, keeps the normal pointer and calls nothing. Without an action it is a plain
// row read as one element. A row whose action opens what takes the keyboard (a page, a sheet)
// leaves the keyboard where it is on a click (`takesKeyboardOnClick` false), as the catalogue's
// rows do: only where it ends is heard. Texts are shown exactly as given.
// Inputs in order: title, singleLineTitle, subtitle, leadingIcon, leadingBadge,
// leadingBadgeTint, detail, trailingText, showsChevron, showsAttentionDot, isLoading,
// isDisabled, action (a function without arguments, or null), takesKeyboardOnClick.
Item {
    id: root

    property var title: null
    property bool singleLineTitle: false
    property var subtitle: null
    property var leadingIcon: null
    property var leadingBadge: null
    property color leadingBadgeTint: DesignColors.asset("accent", Environment.colorScheme)
    property var detail: null
    property var trailingText: null
    property bool showsChevron: false
    property bool showsAttentionDot: false
    property bool isLoading: false
    property bool isDisabled: false
    property var action: null
    // Whether a click gives the row the keyboard (as a button's press does), or leaves it where it
    // is for what the row opens to take (Tab still reaches the row).
    property bool takesKeyboardOnClick: true

    property bool hapticTrigger: false

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasAction: typeof root.action === "function"
    readonly property bool hasTitle: root.title !== null && root.title !== undefined
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined
    readonly property bool hasDetail: root.detail !== null && root.detail !== undefined
    readonly property bool hasTrailingText: root.trailingText !== null && root.trailingText !== undefined
    readonly property bool hasBadge: root.leadingBadge !== null && root.leadingBadge !== undefined
    readonly property bool hasIcon: !root.hasBadge && root.leadingIcon !== null && root.leadingIcon !== undefined
    // No accessibility text sizes here: a single-line title always holds its one line.
    readonly property bool titleIsSingleLine: root.singleLineTitle
    readonly property font titleFont: DesignKit.font("Figtree-Bold", 17 * root.s)
    readonly property font subtitleFont: DesignKit.font("Figtree-Regular", 15 * root.s)
    readonly property font detailFont: DesignKit.font("Figtree-Regular", 13 * root.s)
    readonly property font valueFont: DesignKit.font("Figtree-SemiBold", 17 * root.s)
    readonly property color titleColor: DesignColors.asset("primaryTextColor", root.scheme)
    readonly property color secondaryColor: DesignColors.asset("secondaryTextColor", root.scheme)
    readonly property color accentColor: DesignColors.asset("accent", root.scheme)
    readonly property color errorColor: DesignColors.asset("errorColor", root.scheme)
    readonly property string spokenText: [root.title, root.subtitle, root.detail, root.trailingText]
                                         .filter(text => text !== null && text !== undefined).join(", ") // qmllint disable type
    readonly property real leadingWidth: leading.visible ? leading.implicitWidth : 0

    objectName: "settingsCard"
    width: parent ? parent.width : implicitWidth
    implicitWidth: 28 + root.leadingWidth + (leading.visible ? 8 : 0) + (root.hasTrailingText ? trailing.implicitWidth
                   : plainTexts.idealWidth + 8 + plainValue.implicitWidth)
    implicitHeight: 24 + Math.max(leading.visible ? leading.implicitHeight : 0,
                                  root.hasTrailingText ? trailing.implicitHeight
                                                       : Math.max(plainTexts.implicitHeight, plainValue.implicitHeight))

    onHapticTriggerChanged: Haptics.impact(Haptics.Soft, 0.5)

    T.AbstractButton {
        id: button
        objectName: "settingsCardButton"
        anchors.fill: parent
        padding: 0
        hoverEnabled: root.hasAction
        enabled: !root.hasAction || !(root.isDisabled || root.isLoading)
        focusPolicy: root.takesKeyboardOnClick ? Qt.StrongFocus : Qt.TabFocus
        Accessible.role: root.hasAction ? Accessible.Button : Accessible.StaticText
        Accessible.name: root.spokenText
        onClicked: {
            if (!root.hasAction) return
            root.hapticTrigger = !root.hapticTrigger
            // `action` is the caller\'s optional function, checked by hasAction.
            root.action() // qmllint disable type
        }
        background: null

        // The template brings no content of its own to defer to.
        contentItem: Item { // qmllint disable deferred-property-id
            id: body

            Item {
                id: leading
                objectName: "settingsCardLeading"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: root.hasBadge || root.hasIcon
                implicitWidth: root.hasBadge ? badge.width + 4 : (root.hasIcon ? 20 * root.s + 8 : 0)
                implicitHeight: root.hasBadge ? badge.height : (root.hasIcon ? 20 * root.s : 0)
                width: implicitWidth
                height: implicitHeight

                SettingsIconBadge {
                    id: badge
                    visible: root.hasBadge
                    icon: root.hasBadge ? root.leadingBadge : ""
                    tint: root.leadingBadgeTint
                }

                Image {
                    objectName: "settingsCardIcon"
                    visible: root.hasIcon
                    width: 20 * root.s
                    height: 20 * root.s
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(width, height) // qmllint disable type
                    source: root.hasIcon ? Lumar.templateIcon(AppTheme.theme.iconSource(root.leadingIcon),
                                                              DesignColors.asset("accent", root.scheme)) : ""
                    Accessible.ignored: true
                }
            }

            Item {
                id: content
                x: 14 + root.leadingWidth + (leading.visible ? 8 : 0)
                width: Math.max(0, body.width - x - 14)
                height: body.height

                // Without a trailing text: the texts, a flexible space and the accessories at the end.
                Column {
                    id: plainTexts
                    objectName: "settingsCardTexts"
                    visible: !root.hasTrailingText
                    width: Math.max(0, content.width - plainValue.implicitWidth - 8)
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real idealWidth: Math.max(plainTitle.implicitWidth, plainSubtitle.implicitWidth, plainDetail.implicitWidth)

                    CardText {
                        id: plainTitle
                        objectName: "settingsCard_title"; value: root.title; singleLine: root.titleIsSingleLine; font: root.titleFont; color: root.titleColor
                        width: plainTexts.width
                    }
                    CardText {
                        id: plainSubtitle
                        objectName: "settingsCard_subtitle"; value: root.subtitle; font: root.subtitleFont; color: root.secondaryColor
                        width: plainTexts.width
                    }
                    CardText {
                        id: plainDetail
                        objectName: "settingsCard_detail"; value: root.detail; font: root.detailFont; color: root.secondaryColor
                        width: plainTexts.width
                    }
                }

                ValueGroup {
                    id: plainValue
                    showsDot: root.showsAttentionDot; trailingText: root.trailingText; showsChevron: root.showsChevron
                    isLoading: root.isLoading; dotColor: root.errorColor; valueColor: root.accentColor; valueFont: root.valueFont
                    visible: !root.hasTrailingText
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }

                // With a trailing text: beside the texts or below them.
                TrailingValueLayout {
                    id: trailing
                    objectName: "settingsCardTrailingLayout"
                    visible: root.hasTrailingText
                    width: content.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    stackedSpacing: 4

                    Column {
                        objectName: "settingsCardTexts"
                        CardText {
                            objectName: "settingsCard_title"; value: root.title; singleLine: root.titleIsSingleLine; font: root.titleFont; color: root.titleColor
                        }
                        CardText {
                            objectName: "settingsCard_subtitle"; value: root.subtitle; font: root.subtitleFont; color: root.secondaryColor
                        }
                        CardText {
                            objectName: "settingsCard_detail"; value: root.detail; font: root.detailFont; color: root.secondaryColor
                        }
                    }

                    ValueGroup {
                        showsDot: root.showsAttentionDot; trailingText: root.trailingText; showsChevron: root.showsChevron
                        isLoading: root.isLoading; dotColor: root.errorColor; valueColor: root.accentColor; valueFont: root.valueFont
                    }

                    WidestWordMeasure {
                        visible: false
                        Accessible.ignored: true
                        texts: [root.hasTitle ? root.title : "", root.hasSubtitle ? root.subtitle : "",
                                root.hasDetail ? root.detail : ""]
                        fonts: [root.titleFont, root.subtitleFont, root.detailFont]
                    }
                }
            }

            MacRowHover {
                anchors.fill: parent
                visible: root.hasAction
                cornerRadius: 12
                inset: 4
            }
        }
    }

    // One line of the text stack; an absent line takes no room.
    component CardText: Text {
        property var value: null
        property bool singleLine: false
        visible: value !== null && value !== undefined
        text: visible ? value : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: singleLine ? 1 : 100000
        elide: singleLine ? Text.ElideMiddle : Text.ElideNone
        Accessible.ignored: true
    }

    // The accessories at the trailing side, 4 apart: dot, trailing text, chevron, spinner.
    component ValueGroup: Row {
        id: group
        property bool showsDot: false
        property var trailingText: null
        property bool showsChevron: false
        property bool isLoading: false
        property color dotColor
        property color valueColor
        property font valueFont
        objectName: "settingsCardValue"
        spacing: 4

        AttentionDot {
            anchors.verticalCenter: parent.verticalCenter
            visible: group.showsDot
            color: group.dotColor
        }

        Text {
            objectName: "settingsCardTrailingText"
            anchors.verticalCenter: parent.verticalCenter
            visible: group.trailingText !== null && group.trailingText !== undefined
            text: visible ? group.trailingText : ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            font: group.valueFont
            color: group.valueColor
            Accessible.ignored: true
        }

        SettingsChevron {
            anchors.verticalCenter: parent.verticalCenter
            visible: group.showsChevron
        }

        CircularProgressView {
            objectName: "settingsCardSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: group.isLoading
            isCompact: true
            tintColor: group.valueColor
            Accessible.ignored: true
        }
    }
}
