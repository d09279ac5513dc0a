import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit

// The application's toggle row: the optional leading icon (24 × s, "accent", 14 from the
// leading edge), the title in Figtree Bold 17 × s with the optional small suffix group (the
// prefix in the title colour, the suffix in "accent", Figtree ExtraBold 12 × s, raised 4),
// the optional subtitle, and the kit's switch with its labels hidden, spoken as the title,
// prefix and suffix. A click anywhere on the text flips the value as the switch does: both
// emit `toggled` with the new value for the caller to keep. Disabled: nothing flips and the
// text is drawn at 60 %. The text never takes the keyboard focus.
// Inputs in order: title, subtitle, leadingIconName, isOn, isDisabled, titleSuffix,
// titleSuffixPrefix.
Item {
    id: root

    // The switch scrolled into view brings its title and subtitle with it.
    FocusChain.shownWhole: true

    property string title
    property var subtitle: null
    property var leadingIconName: null
    property bool isOn: false
    property bool isDisabled: false
    property var titleSuffix: null
    property var titleSuffixPrefix: null
    signal toggled(bool isOn)

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property bool hasIcon: root.leadingIconName !== null && root.leadingIconName !== undefined
    readonly property bool hasSubtitle: root.subtitle !== null && root.subtitle !== undefined
    readonly property bool hasSuffix: root.titleSuffix !== null && root.titleSuffix !== undefined
    readonly property bool hasPrefix: root.titleSuffixPrefix !== null && root.titleSuffixPrefix !== undefined
    readonly property string spokenTitle: DesignKit.spokenToggleTitle(root.title, root.titleSuffixPrefix, root.titleSuffix)
    readonly property font suffixFont: DesignKit.font("Figtree-ExtraBold", 12 * root.s)

    width: parent ? parent.width : implicitWidth
    implicitWidth: textButton.x + textButton.implicitWidth + kitSwitch.implicitWidth
    implicitHeight: Math.max(textButton.implicitHeight, kitSwitch.implicitHeight)

    Image {
        id: leadingIcon
        objectName: "toggleLeadingIcon"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasIcon
        width: root.hasIcon ? 24 * root.s : 0
        height: 24 * root.s
        fillMode: Image.PreserveAspectFit
        cache: false
        sourceSize: Qt.size(24 * root.s, 24 * root.s) // qmllint disable type
        source: root.hasIcon ? Lumar.templateIcon(AppTheme.theme.iconSource(root.leadingIconName),
                                                  DesignColors.asset("accent", root.scheme)) : ""
        Accessible.ignored: true
    }

    T.AbstractButton {
        id: textButton
        objectName: "toggleTextButton"
        x: root.hasIcon ? leadingIcon.x + leadingIcon.width : 0
        width: kitSwitch.x - x
        anchors.verticalCenter: parent.verticalCenter
        enabled: !root.isDisabled
        focusPolicy: Qt.NoFocus
        opacity: root.isDisabled ? 0.6 : 1.0
        leftPadding: 14
        rightPadding: 0
        topPadding: 12
        bottomPadding: 12
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        Accessible.ignored: true

        // The template brings no content of its own to defer to.
        contentItem: Column { // qmllint disable deferred-property-id
            spacing: 4

            Item {
                objectName: "toggleTitleLine"
                width: parent.width
                implicitWidth: titleText.implicitWidth + (root.hasSuffix ? 4 + suffixGroupWidth : 0)
                implicitHeight: titleText.implicitHeight
                readonly property real suffixGroupWidth: (prefixText.visible ? prefixText.implicitWidth + 2 : 0) + suffixText.implicitWidth

                Text {
                    id: titleText
                    objectName: "toggleRowTitle"
                    width: Math.min(implicitWidth, parent.width - (root.hasSuffix ? 4 + parent.suffixGroupWidth : 0))
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Bold", 17 * root.s)
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: prefixText
                    objectName: "toggleRowSuffixPrefix"
                    x: titleText.width + 4
                    anchors.baseline: titleText.baseline
                    anchors.baselineOffset: -4
                    visible: root.hasSuffix && root.hasPrefix
                    text: root.hasPrefix ? root.titleSuffixPrefix : ""
                    textFormat: Text.PlainText
                    font: root.suffixFont
                    color: DesignColors.asset("primaryTextColor", root.scheme)
                    Accessible.ignored: true
                }

                Text {
                    id: suffixText
                    objectName: "toggleRowSuffix"
                    x: prefixText.visible ? prefixText.x + prefixText.width + 2 : titleText.width + 4
                    anchors.baseline: titleText.baseline
                    anchors.baselineOffset: -4
                    visible: root.hasSuffix
                    text: root.hasSuffix ? root.titleSuffix : ""
                    textFormat: Text.PlainText
                    font: root.suffixFont
                    color: DesignColors.asset("accent", root.scheme)
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "toggleRowSubtitle"
                width: parent.width
                visible: root.hasSubtitle
                text: root.hasSubtitle ? root.subtitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DesignKit.font("Figtree-Regular", 15 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                Accessible.ignored: true
            }
        }

        onClicked: root.toggled(!root.isOn)
    }

    LumarToggle {
        id: kitSwitch
        objectName: "toggleKitSwitch"
        x: root.width - width
        anchors.verticalCenter: parent.verticalCenter
        width: implicitWidth
        labelsHidden: true
        title: root.spokenTitle
        subtitle: root.subtitle
        isOn: root.isOn
        isDisabled: root.isDisabled
        onToggled: isOn => root.toggled(isOn)
    }
}
