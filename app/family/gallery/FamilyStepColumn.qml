import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// One scheme's worth of the family step: every phase, six to a row, each on its own screen.
WithScreenBackground {
    id: column

    required property int scheme
    required property string prefix

    readonly property var states: [
        { name: "checking", state: { phase: "CHECKING" } },
        { name: "choose", state: { phase: "CHOOSE" } },
        { name: "creating", state: { phase: "CREATING", createFailed: false } },
        { name: "invitedInstead", state: { phase: "INVITED", endsFamily: true, acknowledged: true,
                                           inviteProblem: "UNAVAILABLE", signedInEmail: "ada@example.test" } },
        { name: "invited", state: { phase: "INVITED", inviterName: "Bea" } },
        { name: "joining", state: { phase: "JOINING", joiningHosted: false, inviterName: "Bea" } },
        { name: "joiningSlow", state: { phase: "JOINING", joiningSlow: true, checkingJoin: true } },
        { name: "inFamily", state: { phase: "IN_FAMILY", canInvite: true, ownName: "Ada Lovelace",
                                     members: [{ accountId: "bea", name: "Bea" }, { accountId: "x", name: null }],
                                     invited: ["cai@example.test"] } },
        { name: "setupFailed", state: { phase: "IN_FAMILY", joinedByInvite: true, inviterName: "Bea",
                                        setup: { joined: "DONE", host: "FAILED" } } },
        { name: "held", state: { phase: "HELD" } },
        { name: "unavailable", state: { phase: "UNAVAILABLE", createFailed: true } }
    ]

    Environment.colorScheme: column.scheme
    width: 6 * 360
    height: grid.height

    Grid {
        id: grid
        columns: 6

        Repeater {
            model: column.states
            delegate: Item {
                id: tile
                required property var modelData
                required property int index
                objectName: column.prefix + "_" + tile.modelData.name
                width: 360
                height: 740

                FamilyStepScreen {
                    objectName: tile.index === 0 ? column.prefix + "FirstScreen" : ""
                    anchors.fill: parent
                    anchors.margins: 4
                    screen: FamilyStep.screen(tile.modelData.state)
                }
            }
        }
    }
}
