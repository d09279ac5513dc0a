import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// One scheme's worth of the family settings steps, each on a tile of its own: the access
// request (acknowledged), the family host page in four phases (ready and connected, waiting,
// no family yet while busy, unreachable), removing an unnamed member after a failure, leaving
// and ending the family.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property var request: ({ id: "r1", deviceText: "Linux · Desk PC", requestedText: "Jan 5, 2026, 3:45 PM" })

    Environment.colorScheme: column.scheme
    width: 1000

    Grid {
        x: 10
        y: 10
        columns: 3
        spacing: 10

        FamilyAccessRequestContent {
            objectName: "galleryRequestStep"
            width: 320; height: 760
            request: column.request
            state: ({ isWorking: false, acknowledged: true, canApprove: true, canDecline: true, errorMessage: null })
        }
        RunnerSettingsView {
            objectName: "galleryHostReady"
            width: 320; height: 760
            page: FamilyPages.runnerPage("READY", false, true, null, "SECURE")
        }
        RunnerSettingsView {
            width: 320; height: 760
            page: FamilyPages.runnerPage("FAMILY_WAITING", false, false, null, "CONNECTING")
        }
        RunnerSettingsView {
            width: 320; height: 760
            page: FamilyPages.runnerPage("FAMILY_REQUIRED", true, false, null, "CONNECTING")
        }
        RunnerSettingsView {
            width: 320; height: 760
            page: FamilyPages.runnerPage("UNAVAILABLE", false, true, null, "OFFLINE")
        }
        RemoveFamilyMemberContent {
            objectName: "galleryRemove"
            width: 320; height: 760
            member: ({ accountId: "x", name: null })
            state: ({ acknowledged: true, isRemoving: false, canRemove: true,
                      errorMessage: "Your family changed while this was open. Check the members and try again." })
        }
        LeaveFamilyContent {
            objectName: "galleryLeave"
            width: 320; height: 760
            departure: "leave"
            state: ({ acknowledged: false, isWorking: false, canConfirm: false, errorMessage: null })
        }
        LeaveFamilyContent {
            width: 320; height: 760
            departure: "end"
            state: ({ acknowledged: true, isWorking: false, canConfirm: true, errorMessage: null })
        }
    }
}
