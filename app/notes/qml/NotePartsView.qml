import QtQuick
import QtQuick.Templates as T
import PlatformUI
import LumarUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Notes

// A list of a note's parts (NotePartsList holds its rules and state). Read-only without
// `actions`: every part in order, 8 apart. Interactive: the open parts, then "%lld done" with
// "ic_chevron_right" (12 × s, turned a quarter on a spring while open) folding the done ones,
// then "%d more" for `moreOpen` (Figtree Regular 13 × s, grey). In place (`isInPlace`) every
// part stays where it is, without a done list or strikethrough.
// Inputs in order: parts (NotePartRow maps), moreOpen, isToggleEnabled, actions (a
// NotePartActions or NoteBodyParts; null: read-only), isInPlace.
Item {
    id: root

    property var parts: []
    property int moreOpen: 0
    property bool isToggleEnabled: false
    property NotePartActions actions: null
    property bool isInPlace: false

    readonly property real s: MacTextSize.scale
    readonly property alias list: partsList

    objectName: "notePartsView"
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    NotePartsList {
        id: partsList
        parts: root.parts
        moreOpen: root.moreOpen
        isToggleEnabled: root.isToggleEnabled
        actions: root.actions
        isInPlace: root.isInPlace
    }

    Column {
        id: column
        objectName: "notePartsColumn"
        width: root.width
        spacing: partsList.spacing

        Repeater {
            model: partsList.shown
            delegate: NotePartRowView {
                list: partsList // qmllint disable unqualified
                width: column.width // qmllint disable unqualified
            }
        }

        T.AbstractButton {
            id: doneHeader
            objectName: "notePartsDoneHeader"
            visible: partsList.hasDone
            width: column.width
            implicitHeight: header.implicitHeight + 16
            padding: 0
            Accessible.role: Accessible.Button
            Accessible.name: partsList.doneHeader
            Accessible.description: partsList.doneDescription
            onClicked: partsList.toggleShowsDone()

            Row {
                id: header
                y: 8
                spacing: 8

                Text {
                    objectName: "notePartsDoneText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: partsList.doneHeader
                    textFormat: Text.PlainText
                    font: DesignKit.font("Figtree-Regular", 13 * root.s)
                    color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
                    Accessible.ignored: true
                }

                Image {
                    objectName: "notePartsDoneChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12 * root.s
                    height: 12 * root.s
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    sourceSize: Qt.size(width, height) // qmllint disable type
                    source: Lumar.templateIcon(AppTheme.theme.iconSource("ic_chevron_right"),
                                               DesignColors.asset("secondaryTextColor", Environment.colorScheme))
                    rotation: partsList.showsDone ? 90 : 0
                    Accessible.ignored: true

                    Behavior on rotation {
                        NumberAnimation {
                            duration: NoteWords.doneSpring.duration
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: NoteWords.doneSpring.bezierCurve
                        }
                    }
                }
            }
        }

        Repeater {
            model: partsList.showsDone ? partsList.done : null
            delegate: NotePartRowView {
                list: partsList // qmllint disable unqualified
                width: column.width // qmllint disable unqualified
            }
        }

        Text {
            objectName: "notePartsMore"
            width: column.width
            visible: partsList.moreText.length > 0
            text: partsList.moreText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DesignKit.font("Figtree-Regular", 13 * root.s)
            color: DesignColors.asset("secondaryTextColor", Environment.colorScheme)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
