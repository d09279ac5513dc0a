import QtQuick
import Vorla.DesignKit
import Vorla.Family

// The family step's member card: its rows ({key, initial, name, detail, isPending}, in order)
// 4 apart, padded 8, on the regular glass (radius 16), padded 14 at the sides. The row keyed
// "add" is a plain button that reports `addSomeone`. Row objectNames: "familyPerson_" + key.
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

                MouseArea {
                    objectName: "familyAddSomeoneButton"
                    anchors.fill: parent
                    enabled: row.modelData.key === "add"
                    visible: enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.addSomeone()
                }
                Accessible.role: row.modelData.key === "add" ? Accessible.Button : Accessible.StaticText
                Accessible.onPressAction: {
                    if (row.modelData.key === "add")
                        root.addSomeone()
                }
            }
        }
        // qmllint enable unqualified
    }
}
