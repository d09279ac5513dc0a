import QtQuick
import PlatformUI
import LumarUI

// One scheme's worth of every kit component, for the gallery.
Rectangle {
    id: column

    required property int scheme

    readonly property lumarTheme theme: Lumar.resolve(Environment.theme)

    Environment.colorScheme: column.scheme
    width: 380
    implicitHeight: content.implicitHeight + 32
    color: column.theme.paletteFor(column.scheme).background

    Column {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        LumarSectionHeader { title: "Buttons"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light" }
        LumarProminentButton { title: "Continue"; subtitle: "Takes a minute"; icon: "ic_x" }
        LumarProminentButton { title: "Disabled"; isDisabled: true }
        LumarProminentButton { title: "Loading"; isLoading: true }
        LumarProminentButton { title: "Delete account"; isDestructive: true }
        Row {
            spacing: 10
            LumarSecondaryButton { title: "Add a device"; icon: "ic_x" }
            LumarSecondaryButton { title: "Disabled"; isDisabled: true }
        }
        Row {
            spacing: 10
            LumarTextButton { title: "Use another e-mail" }
            LumarTextButton { title: "Disabled"; isDisabled: true }
        }
        LumarSectionHeader { title: "Fields" }
        LumarTextInput { label: "E-mail"; icon: "ic_x"; contentType: LumarTextInputContentType.EmailAddress }
        LumarTextInput { label: "Password"; text: "secret"; isSecure: true; focus: column.scheme !== Environment.Dark }
        LumarTextInput { label: "Disabled"; text: "Can't touch this"; isDisabled: true }
        LumarToggle { title: "Sync"; subtitle: "Across all your devices, also when the app is closed"; isOn: true }
        LumarToggle { title: "Off" }
        LumarToggle { title: "Disabled"; isDisabled: true }
        LumarToast { message: "Deleted 3 chats"; icon: "ic_x"; actionTitle: "Undo"; action: () => {} }
        LumarToast { message: "Copied"; icon: "ic_x" }
    }
}
