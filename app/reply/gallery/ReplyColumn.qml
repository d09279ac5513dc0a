import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One scheme's worth of a streaming reply: search, connected-app and thought chips, the text,
// then the live row of the mascot's current search.
WithScreenBackground {
    id: column

    required property int scheme

    Environment.colorScheme: column.scheme
    width: 440

    Component.onCompleted: column.Environment.named.chatQuibActivity = {
        messageID: "gallery", id: "step-2", action: "search", title: "Searching",
        detail: "Looking for opening hours near the station", isTransient: false
    }

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        SectionHeader { title: "Reply"; subtitle: column.scheme === Environment.Dark ? "Dark" : "Light"; topPadding: 0 }
        ContentBlockView {
            width: parent.width
            messageID: "gallery"
            blocks: [
                { kind: "thinking", text: "Which sources would answer this best?", isStreaming: false, durationMs: 2300 },
                { kind: "tool", toolUseId: "t1", toolName: "web_search", status: "completed", presentationType: "sources",
                  sources: [{ title: "City guide", url: "https://www.example.com/guide" },
                            { title: "Transit", url: "https://transit.example.org/lines" },
                            { title: "Museum", url: "https://museum.example.net" }] },
                { kind: "tool", toolUseId: "t2", toolName: "mail_search", status: "completed", presentationType: "connectors",
                  connectors: [{ id: "mail", name: "Mail", iconName: "mail", logoUrl: null, tools: [{ id: "find", name: "Find" }] },
                               { id: "notes", name: "Notes", iconName: "sticky-note", logoUrl: null, tools: [] }] },
                { kind: "tool", toolUseId: "t3", toolName: "web_search", status: "failed" },
                { kind: "text", text: "The museum opens at **10:00**; the line 4 tram stops right outside.", isStreaming: true },
                { kind: "tool", toolUseId: "t4", toolName: "web_search", status: "inProgress" }
            ]
        }
    }
}
