import QtQuick
import QtQuick.Templates as T
import PlatformUI
import Vorla.DesignKit

// One scheme's worth of the sheet and flow chrome, for the gallery: two parent "windows" with
// a sheet each (in-window popups placed over them), and the search field with the focus.
WithScreenBackground {
    id: column

    required property int scheme
    property string search

    Environment.colorScheme: column.scheme
    width: 620

    component SheetPopup: T.Popup {
        modal: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        // The templates leave a popup's size to the style: here it is its sheet's.
        implicitWidth: contentWidth
        implicitHeight: contentHeight
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        background: Rectangle {
            radius: 16
            color: DesignColors.asset("backgroundColor", column.scheme)
            border.color: DesignColors.asset("borderColorSubtle", column.scheme)
        }
    }

    Rectangle {
        id: flowParent
        x: 10
        y: 10
        width: 600
        height: 600
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", column.scheme), 0.08)

        SheetPopup {
            parent: flowParent
            visible: true

            MacFlowSheet {
                sheetWidth: 480
                sheetHeight: 560
                minWidth: 420
                keepsActionsAtFoot: true

                HeroFlowScreen {
                    navigation: FlowChrome.pushed("Sign in")
                    iconName: "ic_mail"
                    headline: "Check your e-mail"
                    description: "That code has expired. Ask for a new one below."
                    descriptionTone: FlowChrome.Error
                    errorMessage: "The code is not valid any more."
                    entry: FlowChrome.Field
                    mainContent: TextInput {
                        placeholder: "E-mail address"
                        text: "ada@example.com"
                        textContentType: "emailAddress"
                        leadingIcon: "ic_mail"
                    }
                    actions: ProminentButton { title: "Send a new code" }
                }
            }
        }
    }

    Rectangle {
        id: fittedParent
        x: 10
        y: 620
        width: 600
        height: 560
        color: DesignKit.withOpacity(DesignColors.asset("primaryTextColor", column.scheme), 0.08)

        SheetPopup {
            parent: fittedParent
            visible: true

            MacFittedSheet {
                MacRefreshControl {
                    help: "Check again"

                    ModalFlowScaffold {
                        navigation: FlowChrome.modalRoot("Connected accounts", "Close", null)
                        subtitle: "Updated a minute ago"
                        subtitleImage: "ic_check"

                        FlowForm {
                            spacing: 12
                            SectionHeader { width: parent.width; title: "Your accounts"; subtitle: "Two are linked"; topPadding: 0 }
                            TextInput { width: parent.width; placeholder: "Account name"; leadingIcon: "ic_plus" }
                            TextInput { width: parent.width; placeholder: "Password"; textContentType: "password"; isSecure: true; text: "secret" }
                            SecondaryButton { title: "Add an account"; leadingIcon: "ic_plus" }
                        }
                    }
                }
            }
        }
    }

    MacSearchField {
        objectName: "gallerySearch"
        x: 10
        y: 1196
        width: 360
        prompt: "Search chats"
        text: column.search
        onTextEdited: text => column.search = text
        Component.onCompleted: if (column.scheme === Environment.Dark) forceActiveFocus()
    }

    MacSearchField {
        x: 380
        y: 1196
        width: 230
        prompt: "Search notes"
    }
}
