import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// The family step's member card: its rows ({key, initial, name, detail, isPending}, in order,
// each kept by its key as the rows come anew)
// 4 apart, padded 8, on the regular glass (radius 16), padded 14 at the sides. The row keyed
// "add" is a button (a Tab stop, as every button) that reports `addSomeone`; an invitation's row
// ("invited:" + address) is a Tab stop named "invitationTo_" + address. Row objectNames:
// "familyPerson_" + key.
// Inputs in order: rows, onAddSomeone.
Item {
    id: root
    objectName: "familyMemberCard"

    property var rows: []
    signal addSomeone()

    // Kept by each row's key: a row that stays keeps its delegate, and the keyboard on it.
    readonly property KeyedRows keyedRows: KeyedRows {
        rows: root.rows
        keyName: "key"
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: list.implicitHeight + 16

    ControlGlassSurface {
        x: 14
        width: root.width - 28
        height: root.height
        radius: 16
        enabled: false
    }

    Column {
        id: list
        x: 22
        y: 8
        width: root.width - 44
        spacing: 4

        // Qt 6.4's lint takes the delegate's reads of the card for unqualified ones.
        // qmllint disable unqualified
        Repeater {
            model: root.keyedRows
            delegate: FamilyPersonRow {
                id: person
                required property var row
                objectName: "familyPerson_" + person.row.key
                width: list.width
                initial: person.row.initial
                name: person.row.name
                detail: person.row.detail
                isPending: person.row.isPending === true

                // The add row is a button over the row: a Tab stop, pressed by Space and Return,
                // heard by the row's name; the row itself then stands aside for it.
                T.AbstractButton {
                    objectName: "familyAddSomeoneButton"
                    anchors.fill: parent
                    enabled: person.row.key === "add"
                    visible: enabled
                    padding: 0
                    background: null
                    contentItem: null
                    Accessible.role: Accessible.Button
                    Accessible.name: person.Accessible.name
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: root.addSomeone()
                }
                // An invitation's row is a Tab stop of its own (it offers nothing here): the
                // keyboard reaches it, and comes back to it from the invite's "Done"
                // ("invitationTo_" + the address, as the invite names the row it made); heard by
                // the row's name.
                Item {
                    readonly property bool invitation: person.row.key.startsWith("invited:")
                    objectName: invitation ? "invitationTo_" + person.row.key.slice(8) : ""
                    anchors.fill: parent
                    visible: invitation
                    activeFocusOnTab: invitation
                    Accessible.role: Accessible.ListItem
                    Accessible.name: person.Accessible.name
                    Accessible.focusable: true
                    Accessible.ignored: !invitation
                }
                Accessible.ignored: person.row.key === "add" || person.row.key.startsWith("invited:")
            }
        }
        // qmllint enable unqualified
    }
}
