import QtQuick
import PlatformUI
import Vorla.DesignKit

// Who a note is for: "Family" in "accent" on "accent" at 12 % with "ic_quibs", or "Private" in
// "#71717A" on clear with "ic_quib"; read as the one text.
// Inputs in order: isFamily.
SmallChip {
    id: root

    property bool isFamily: false

    readonly property int scheme: Environment.colorScheme
    readonly property color accent: DesignColors.asset("accent", root.scheme)

    objectName: "noteAudienceChip"
    text: root.isFamily ? DesignKit.localized("Family") : DesignKit.localized("Private")
    foregroundColor: root.isFamily ? root.accent : (DesignColors.fromHex("#71717A") ?? "gray")
    backgroundColor: root.isFamily ? DesignKit.withOpacity(root.accent, 0.12) : "transparent"
    icon: root.isFamily ? "ic_quibs" : "ic_quib"
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
}
