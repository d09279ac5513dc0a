import QtQuick
import QtQuick.Templates as T
import Vorla.DesignKit
import Vorla.Family

// The family step's member card: its rows ({key, initial, name, detail, isPending}, in order)
// 4 apart, padded 8, on the regular glass (radius 16), padded 14 at the sides. The row keyed
// "add" is a button (a Tab stop, as every button) that reports `addSomeone`. Row objectNames:
// "familyPerson_" + key.
// Inputs in order: rows, onAddSomeone.
Item {
    id: root
    objectName: "familyMemberCard"

    property var rows: []
    signal addSomeone()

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
            model: root.rows
            delegate: FamilyPersonRow {
                id: row
                required property var modelData
                objectName: "familyPerson_" + row.modelData.key
                width: list.width
                initial: row.modelData.initial
                name: row.modelData.name
                detail: row.modelData.detail
                isPending: row.modelData.isPending === true

                // The add row is a button over the row: a Tab stop, pressed by Space and Return,
                // heard by the row's name; the row itself then stands aside for it.
                T.AbstractButton {
                    objectName: "familyAddSomeoneButton"
                    anchors.fill: parent
                    enabled: row.modelData.key === "add"
                    visible: enabled
                    padding: 0
                    background: null
                    contentItem: null
                    Accessible.role: Accessible.Button
                    Accessible.name: row.Accessible.name
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: root.addSomeone()
                }
                Accessible.ignored: row.modelData.key === "add"
            }
        }
        // qmllint enable unqualified
    }
}
