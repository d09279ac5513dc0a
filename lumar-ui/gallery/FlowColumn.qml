import QtQuick
import PlatformUI
import LumarUI

// One scheme's worth of the kit's flow views, for the gallery: the e-mail and code inputs, the
// three scaffold headers and the hero screen with and without an error line.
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

        LumarSectionHeader { title: "Codes"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light" }
        LumarEmailInput { text: "ada@example.com" }
        LumarOTPInput { code: "1234"; label: "Code" }
        LumarOTPInput { code: "12"; mode: LumarDigitInputMode.Pin; label: "PIN" }
        LumarOTPInput { code: "123456"; isDisabled: true }

        LumarSectionHeader { title: "Flow headers" }
        LumarModalFlowScaffold {
            width: parent.width; height: 76
            navigation: LumarFlow.modalRoot("Sign in", "Close", true, () => {})
        }
        LumarModalFlowScaffold {
            width: parent.width; height: 76
            navigation: LumarFlow.pushed("Verify", null, false, null)
        }
        LumarModalFlowScaffold {
            width: parent.width; height: 40
            navigation: LumarFlow.inherited()
            Text { text: "Inherited: the content alone"; textFormat: Text.PlainText; color: column.theme.paletteFor(column.scheme).secondaryText; Accessible.role: Accessible.StaticText; Accessible.name: text }
        }

        LumarSectionHeader { title: "Hero screens" }
        Item {
            width: parent.width; height: 560
            LumarHeroFlowScreen {
                navigation: LumarFlow.pushed("Sign in", null, true, null)
                headline: "Check your inbox"
                description: "We sent a six-digit code to ada@example.com."
                icon: "ic_mail"
                scrollActions: false
                content: LumarOTPInput { code: "12" }
                actions: LumarProminentButton { title: "Continue" }
            }
        }
        Item {
            width: parent.width; height: 560
            LumarHeroFlowScreen {
                navigation: LumarFlow.modalRoot("Welcome", "Close", true, () => {})
                headline: "Enter your e-mail"
                description: "We will send you a code to sign in."
                errorMessage: "That address does not look right. Check it and try again."
                content: LumarEmailInput { text: "ada@" }
                actions: LumarProminentButton { title: "Send code" }
            }
        }
    }
}
