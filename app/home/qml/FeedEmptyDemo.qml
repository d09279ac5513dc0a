import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Connectors
import Vorla.Home

// The empty home's example card: the message row (the bubble of each beat at the trailing edge,
// both always laid out, the shown one at full opacity, after at least 28 of space) and 12 below
// the note row (the sticky slot and the caption, two equal columns 12 apart, the caption level
// with the slot's bottom). Its script (FeedEmptyDemoScript) runs while the card is visible and
// starts again when reduce motion changes: the typed message's sticky leaves, the calendar's
// lands, and back; under reduce motion the card stays on the typed message with its sticky.
// A sticky of each beat: shown, it comes in from 16 above; leaving, it moves 16 up and fades.
// Changes ease with the kit's quick spring, a landing with its landing spring; the first frame of
// a run is set at once. Inset 14 on a "foregroundColor" card (radius 16, a black shadow at 8 %,
// 4, 2 down). One element for assistive technologies, its example read as a label.
Item {
    id: root

    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property var said: script.content("said")
    readonly property var calendar: script.content("calendar")
    readonly property var current: script.beat === "calendar" ? root.calendar : root.said
    readonly property bool animates: script.motion !== "none" && !Environment.reduceMotion
    readonly property var motion: script.motion === "landing" ? DesignMotion.landingSpring : DesignMotion.quickSpring
    readonly property alias script: script

    objectName: "feedEmptyDemo"
    implicitWidth: 400
    implicitHeight: content.implicitHeight + 28

    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Example: you write “Dentist Thursday at 3” and it becomes a note that reminds you the evening before. An event on your calendar becomes a suggested note for you to okay.")
    // The words both beats draw, as a person reads them on the card in turn: one description
    // that stays as the card plays, so a reader is not told it again at every beat.
    Accessible.description: DesignKit.sentences([root.said.bubbleText, root.said.stickyHeadline, root.said.stickyDetail,
        root.said.stickyWhen, root.said.caption, root.calendar.eventTitle, root.calendar.eventDetail,
        root.calendar.stickyHeadline, root.calendar.stickyDetail, root.calendar.stickyWhen, root.calendar.caption])

    FeedEmptyDemoScript {
        id: script
        objectName: "feedEmptyDemoScript"
        running: root.visible
        reduceMotion: Environment.reduceMotion
    }

    RoundedCard {
        anchors.fill: parent
        cornerRadius: 16
    }

    // The sticky of one beat in its slot, centred: shown while its beat has landed.
    component StickyPlace: Item {
        id: place

        property string beatName
        property var beat: ({})
        property bool shown: false
        property real slotHeight: 140
        property bool animates: false
        property var motion: DesignMotion.quickSpring
        property real offset: place.shown ? 0 : -16

        objectName: "feedEmptyDemoSticky_" + place.beatName
        height: sticky.implicitHeight
        y: (place.slotHeight - place.height) / 2 + place.offset
        visible: place.opacity > 0
        opacity: place.shown ? 1 : 0

        Behavior on opacity {
            enabled: place.animates
            NumberAnimation { duration: place.motion.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: place.motion.bezierCurve }
        }
        Behavior on offset {
            enabled: place.animates
            NumberAnimation { duration: place.motion.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: place.motion.bezierCurve }
        }

        DemoSticky {
            id: sticky
            anchors.fill: parent
            emoji: place.beat.stickyEmoji
            headline: place.beat.stickyHeadline
            detail: place.beat.stickyDetail
            when: place.beat.stickyWhen
            color: place.beat.stickyColor
            isSuggested: place.beat.isSuggested
        }
    }

    Column {
        id: content
        x: 14
        y: 14
        width: Math.max(0, root.width - 28)
        spacing: 12
        Accessible.ignored: true

        // The message row.
        Item {
            objectName: "feedEmptyDemoMessageRow"
            width: parent.width
            height: Math.max(saidBubble.height, calendarBubble.height)

            Rectangle {
                id: saidBubble
                objectName: "feedEmptyDemoSaidBubble"
                readonly property bool shown: script.beat === "said"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(saidText.implicitWidth, parent.width - 28 - 24) + 24
                height: saidText.height + 16
                radius: 16
                color: DesignColors.asset("backgroundColor", root.scheme)
                opacity: saidBubble.shown ? 1 : 0
                Behavior on opacity {
                    enabled: root.animates
                    NumberAnimation { duration: root.motion.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: root.motion.bezierCurve }
                }

                Text {
                    id: saidText
                    objectName: "feedEmptyDemoSaidText"
                    x: 12
                    y: 8
                    width: parent.width - 24
                    text: root.said.bubbleText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DesignKit.font("Figtree-Regular", 17 * root.s)
                    // The system's primary foreground, not the named text colour.
                    color: DesignColors.pair("#000000", "#FFFFFF", root.scheme)
                    Accessible.ignored: true
                }
            }

            Rectangle {
                id: calendarBubble
                objectName: "feedEmptyDemoCalendarBubble"
                readonly property bool shown: script.beat === "calendar"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(event.implicitWidth, parent.width - 28 - 24) + 24
                height: event.height + 16
                radius: 16
                color: DesignColors.asset("backgroundColor", root.scheme)
                opacity: calendarBubble.shown ? 1 : 0
                Behavior on opacity {
                    enabled: root.animates
                    NumberAnimation { duration: root.motion.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: root.motion.bezierCurve }
                }

                Row {
                    id: event
                    x: 12
                    y: 8
                    spacing: 8

                    ConnectorLogo {
                        objectName: "feedEmptyDemoCalendarLogo"
                        anchors.verticalCenter: parent.verticalCenter
                        url: ConnectorLogos.serviceUrl("/api/googlecalendar")
                        size: 24 * root.s
                        showsPlaceholder: false
                        placeholderTint: DesignColors.asset("secondaryTextColor", root.scheme)
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            objectName: "feedEmptyDemoEventTitle"
                            text: root.calendar.eventTitle
                            textFormat: Text.PlainText
                            font: DesignKit.font("Figtree-Bold", 15 * root.s)
                            color: DesignColors.asset("primaryTextColor", root.scheme)
                            Accessible.ignored: true
                        }

                        Text {
                            objectName: "feedEmptyDemoEventDetail"
                            text: root.calendar.eventDetail
                            textFormat: Text.PlainText
                            font: DesignKit.font("Figtree-Regular", 12 * root.s)
                            color: DesignColors.asset("secondaryTextColor", root.scheme)
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        // The note row: the sticky slot and the caption.
        Item {
            objectName: "feedEmptyDemoNoteRow"
            width: parent.width
            height: Math.max(slot.height, caption.implicitHeight)

            Item {
                id: slot
                objectName: "feedEmptyDemoStickySlot"
                width: (parent.width - 12) / 2
                height: Math.max(140, saidPlace.height, calendarPlace.height)

                StickyPlace {
                    id: saidPlace
                    width: slot.width
                    beatName: "said"
                    beat: root.said
                    shown: script.landed && script.beat === "said"
                    slotHeight: slot.height
                    animates: root.animates
                    motion: root.motion
                }

                StickyPlace {
                    id: calendarPlace
                    width: slot.width
                    beatName: "calendar"
                    beat: root.calendar
                    shown: script.landed && script.beat === "calendar"
                    slotHeight: slot.height
                    animates: root.animates
                    motion: root.motion
                }
            }

            Text {
                id: caption
                objectName: "feedEmptyDemoCaption"
                readonly property bool shown: script.landed
                x: slot.width + 12
                anchors.bottom: slot.bottom
                width: (parent.width - 12) / 2
                text: root.current.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font: DesignKit.font("Figtree-Regular", 12 * root.s)
                color: DesignColors.asset("secondaryTextColor", root.scheme)
                opacity: caption.shown ? 1 : 0
                Behavior on opacity {
                    enabled: root.animates
                    NumberAnimation { duration: root.motion.duration; easing.type: Easing.BezierSpline; easing.bezierCurve: root.motion.bezierCurve }
                }
                Accessible.ignored: true
            }
        }
    }
}
