import QtQuick
import PlatformUI
import LumarUI
import Vorla.DesignKit

// One scheme's worth of every design-kit component, for the gallery.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 440

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        SectionHeader { title: "Buttons"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        ProminentButton { title: "Continue"; subtitle: "Takes a minute"; icon: "ic_sparkles" }
        ProminentButton { title: "Capped and default"; capsWidth: true; isDefault: true }
        Row {
            spacing: 10
            ProminentButton { width: 150; title: "Loading"; isLoading: true }
            ProminentButton { width: 150; title: "Delete"; isDestructive: true }
        }
        Row {
            spacing: 10
            SecondaryButton { title: "Add a device"; leadingIcon: "ic_plus" }
            SecondaryButton { title: "Tinted"; tint: DesignColors.avatar(3, column.scheme) }
            SecondaryButton { title: "Compact"; isCompact: true; leadingIcon: "ic_check"; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: 14
            CircularButton { icon: "ic_arrow_up" }
            CircularButton { icon: "ic_arrow_up"; useGlass: false }
            CircularButton { icon: "ic_x"; looksDisabled: true }
            CircularButton { icon: "ic_plus"; size: CircularButton.Large; color: DesignColors.avatar(1, column.scheme) }
            ControlGlassSurface { width: 96; height: 36; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: 14
            TextButton { title: "Use another way" }
            TextButton { title: "Remove"; isDestructive: true }
            TextButton { title: "inline link"; isInline: true; anchors.verticalCenter: parent.verticalCenter }
        }

        SectionHeader { title: "Headers"; subtitle: "Section header with the caller's fonts" }
        StatusHeader { iconName: "ic_check"; title: "Connecting"; message: "This takes a few seconds"; detail: "Step 2 of 3"; isLoading: true }

        SectionHeader { title: "Rows and chips" }
        DisclosureRow {
            title: "Show details"
            isExpanded: true
            content: Component {
                Text {
                    text: "Content appears below the header while it is expanded."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: AppTheme.theme.typography.subheadline
                    color: DesignColors.asset("secondaryTextColor", column.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        DisclosureRow { title: "Collapsed" }
        FlowLayout {
            width: parent.width
            spacing: 6
            verticalSpacing: 6
            Repeater {
                model: ["Mail", "Calendar", "Files", "Notes", "A much longer category", "Tasks", "Photos"]
                SmallChip {
                    required property string modelData
                    required property int index
                    text: modelData
                    icon: index === 0 ? "ic_mail" : null
                    foregroundColor: DesignColors.noteAccent(["yellow", "pink", "blue", "green", "purple"][index % 5], column.scheme)
                    backgroundColor: DesignColors.notePaper(["yellow", "pink", "blue", "green", "purple"][index % 5], column.scheme)
                }
            }
        }
        Row {
            spacing: 16
            CircularProgressView { width: 36; height: 36; isCompact: true; fraction: 0.25 }
            CircularProgressView { width: 36; height: 36; isCompact: true; fraction: 0.75; tintColor: DesignColors.avatar(5, column.scheme) }
            CircularProgressView { width: 36; height: 36; isCompact: true }
            RoundedCard {
                width: 200
                height: 36
                Text {
                    anchors.centerIn: parent
                    text: "A rounded card"
                    textFormat: Text.PlainText
                    font: AppTheme.theme.typography.subheadline
                    color: DesignColors.asset("primaryTextColor", column.scheme)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        VorlaToggle { title: "Web search"; titleSuffix: "New"; subtitle: "Lets the assistant look things up"; leadingIconName: "ic_sparkles"; isOn: true }
        ToolCard { title: "Read mail"; titleSuffixPrefix: "via"; titleSuffix: "IMAP"; leadingIconName: "ic_mail" }
        VorlaToggle { title: "Disabled"; isDisabled: true }

        SectionHeader { title: "States" }
        Item {
            width: parent.width
            height: 90
            LoadingView {}
        }
        Item {
            width: parent.width
            height: 250
            clip: true
            ErrorRefreshView {
                message: "Could not load your chats"
                tryAgainTitle: "Try again"
                secondaryActionTitle: "Contact support"
                secondaryAction: () => {}
                logoutAction: () => {}
            }
        }
    }
}
