import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Family

// One scheme's worth: the pending card, the declined card while working, and the expired
// request with the error of the last attempt.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 380

    Column {
        x: 24
        y: 8
        width: 332
        spacing: 16

        HeldFamilyCardView { state: ({ card: "pending", isWorking: false, errorMessage: null }) }
        HeldFamilyCardView { state: ({ card: "declined", isWorking: true, errorMessage: null }) }
        HeldFamilyCardView { state: ({ card: "askAgain", isWorking: false, errorMessage: "Can’t reach Vorla right now" }) }
    }
}
