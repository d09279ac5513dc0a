import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// One scheme's worth of the family and security page's family parts: two pending access
// requests, the section of a full family (four members, one invited), the section while
// inviting is paused (with an expired invitation, one being added and one not verified), and
// the section whose member list did not load.
WithScreenBackground {
    id: column

    required property int scheme
    readonly property var invitee: ({ invitationId: "i1", email: "dana@example.test", state: "INVITED",
                                      expiresAt: "2026-03-05T12:00:00Z", canShareAgain: true, emailed: true })

    Environment.colorScheme: column.scheme
    width: 460

    Column {
        x: 20
        y: 8
        width: 420
        spacing: 20

        FamilyAccessRequestCards {
            objectName: "galleryRequestCards"
            requests: [
                { id: "r1", deviceText: "Linux · Desk PC", requestedText: "Jan 5, 2026, 3:45 PM" },
                { id: "r2", deviceText: "A new device", requestedText: "Jan 6, 2026, 9:10 AM" }
            ]
        }
        FamilySection {
            objectName: "gallerySectionFull"
            showsHost: true
            content: FamilyPages.sectionOf({
                rows: [
                    { accountId: "me", name: "Ada", isSelf: true, pending: false, removable: false },
                    { accountId: "b", name: "Bea", isSelf: false, pending: false, removable: true },
                    { accountId: "c", name: null, isSelf: false, pending: true, removable: true },
                    { accountId: "d", name: "Cy", isSelf: false, pending: false, removable: true }
                ],
                loadError: null, isRemoving: false, departure: "leave"
            }, { visible: true, canInvite: true, paused: false, rows: [column.invitee] }, true)
        }
        FamilySection {
            objectName: "gallerySectionPaused"
            content: FamilyPages.sectionOf({
                rows: [{ accountId: "me", name: "Ada", isSelf: true, pending: false, removable: false }],
                loadError: null, isRemoving: false, departure: "end"
            }, { visible: true, canInvite: true, paused: true, rows: [
                { invitationId: "i2", email: "eli@example.test", state: "EXPIRED", expiresAt: "2026-02-01T00:00:00Z",
                  canShareAgain: true, emailed: false },
                { invitationId: "i3", email: "fay@example.test", state: "ACCEPTED_ADDING", expiresAt: "2026-03-05T00:00:00Z",
                  canShareAgain: false, emailed: false },
                { invitationId: "i4", email: "gus@example.test", state: "COULD_NOT_VERIFY", expiresAt: "2026-03-05T00:00:00Z",
                  canShareAgain: true, emailed: false }
            ] }, false)
        }
        FamilySection {
            objectName: "gallerySectionLoadError"
            content: FamilyPages.sectionOf({ rows: [], loadError: "Can’t reach Vorla right now", isRemoving: false, departure: null },
                                           { visible: false, canInvite: true, paused: false, rows: [] }, false)
        }
    }
}
