import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Components
import Vorla.Notes

// The home's "waiting for your okay" button: the count in the locale (Figtree SemiBold 12 × s,
// "backgroundColor") on a "primaryTextColor" capsule at least 22 × s square, the words
// (Figtree Bold 15 × s, "primaryTextColor"), room, then "ic_chevron_right" (16 × s,
// "secondaryTextColor"); 8 apart, inset 12 at the sides and 8 above and below, in a capsule of
// "accent" at 6 % under the waiting look's dashed outline, the capsule being the hit area.
// Read as one button "%lld waiting for your okay" with the hint "Shows what Vorla would like you
// to look at"; its default action presses it.
// Shown only while something waits: with a count of 1 or more, and only once what it shows and
// says is that count (a pill shown a moment before its count followed was told "0 waiting for
// your okay"); the count it shows stays as it was while it hides.
// Inputs in order: count, action (the signal).
Item {
    id: root

    property int count: 0
    signal action()

    // The count shown and told: `count` while it is 1 or more, the last such one while it hides;
    // set before the pill shows, so it never shows or is told with another count.
    property int shownCount: 0
    visible: false
    onCountChanged: {
        if (root.count >= 1) root.shownCount = root.count
        root.visible = root.count >= 1
    }
    Component.onCompleted: {
        if (root.count >= 1) root.shownCount = root.count
        root.visible = root.count >= 1
    }

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme

    objectName: "waitingPill"
    // The three gaps and the least room between the words and the chevron, then the insets.
    implicitWidth: badge.width + words.implicitWidth + chevron.width + 8 * 3 + 8 + 24
    implicitHeight: content.implicitHeight + 16

    T.AbstractButton {
    id: button
    objectName: "waitingPillButton"
    anchors.fill: parent
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: NoteStickies.pillAccessibleName(root.shownCount)
    Accessible.description: DesignKit.localized("Shows what Vorla would like you to look at")
    // Qt's press action of a button calls it, the one "Press" a reader is offered (a press
    // handler beside it listed a second).
    function accessiblePressAction() {
        root.action()
    }
    onClicked: root.action()
    Keys.onReturnPressed: root.action()
    Keys.onEnterPressed: root.action()

    background: Item {
        Rectangle {
            objectName: "waitingPillFill"
            anchors.fill: parent
            radius: height / 2
            color: DesignKit.withOpacity(DesignColors.asset("accent", root.scheme), 0.06)
        }
        DashedOutline {
            objectName: "waitingPillOutline"
            anchors.fill: parent
            shape: "capsule"
            color: DesignKit.withOpacity(DesignColors.asset("secondaryTextColor", root.scheme), 0.7)
            lineWidth: 1.5
            dashPattern: NoteStickies.waitingDashes
        }
    }

    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: content
            x: 12
            y: 8
            spacing: 8

            Rectangle {
                id: badge
                objectName: "waitingPillBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(22 * root.s, countLabel.implicitWidth + 8)
                height: Math.max(22 * root.s, countLabel.implicitHeight)
                radius: height / 2
                color: DesignColors.asset("primaryTextColor", root.scheme)

                Text {
                    id: countLabel
                    objectName: "waitingPillCount"
                    anchors.centerIn: parent
                    text: NoteStickies.countText(root.shownCount)
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-SemiBold", 12 * root.s)
                    color: DesignColors.asset("backgroundColor", root.scheme)
                    Accessible.ignored: true
                }
            }

            Text {
                id: words
                objectName: "waitingPillText"
                anchors.verticalCenter: parent.verticalCenter
                text: DesignKit.localized("waiting for your okay")
                textFormat: Text.PlainText
                font: DesignKit.font("Figtree-Bold", 15 * root.s)
                color: DesignColors.asset("primaryTextColor", root.scheme)
                Accessible.ignored: true
            }

            Item {
                width: Math.max(8, root.width - 24 - 8 * 3 - badge.width - words.implicitWidth - chevron.width)
                height: 1
            }

            StickyIcon {
                id: chevron
                objectName: "waitingPillChevron"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "ic_chevron_right"
                side: 16 * root.s
                color: DesignColors.asset("secondaryTextColor", root.scheme)
            }
        }
    }
}
}
