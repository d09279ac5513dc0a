import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// The receipt details sheet of a search with eight sources (two with the site's icon, the rest
// with their host's letter, a mail address left out, six shown until "Show 2 more"), of a
// connection to two apps and of a reasoning receipt, light above and dark below:
// scripts/render-qml draws it for people.
Grid {
    id: gallery

    readonly property string orangeIcon: "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAArElEQVR42sXXSwqAMAxF0bsAF+j+h26i4kAQ6TfNSwKKbSMcirYppRLXeYRdlEakA6IQXUAEYghQI3humQjehywE30YGgn9HNIJaZySC1kAUgt5gBIJRghrBTJISwWyiCsFKsgLB6gveCCzT5onA+vF4Idj5hTwQ7C4kuwg8ltMdBF6bihWB59ZqQeBdYKwiUJRZKwhUxeYsAmXJPROoDx7pgBGCqENoOqCFuAFlBPfLrOAl9QAAAABJRU5ErkJggg=="
    readonly property string blueIcon: "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAAX0lEQVR42u3W0REAEAwD0C5jMmPbgB2wAKdHe8Llo995X00k5dpunhBAwJOAEMvw3AGz4BOIWAbvQMQrXIvABpyGaxC4AKvwFYIAAnAB/APsApg6hhgkMJOMq5iALwEdYahqBDuCWP8AAAAASUVORK5CYII="
    readonly property var search: [
        { kind: "tool", toolUseId: "s1", toolName: "web_search", status: "completed", summary: "Searching for opening hours",
          result: "{\"results\":8,\"query\":\"museum opening hours\"}", presentationType: "sources",
          sources: [
              { title: "Opening hours and tickets", url: "https://www.museum.example.org/visit" },
              { title: "", url: "https://www.news.example.com/2025/03/late-openings" },
              { title: "Write to the museum", url: "mailto:desk@museum.example.org" },
              { title: "City guide: museums near the station", url: "https://guide.example.net/museums" },
              { title: "Transit lines", url: "https://transit.example.org/lines" },
              { title: "Reviews", url: "https://reviews.example.com/museum" },
              { title: "Accessibility", url: "https://access.example.org/museum" },
              { title: "Family tickets", url: "https://tickets.example.com/family" },
              { title: "Events this week", url: "https://events.example.net/week" }] },
        { kind: "tool", toolUseId: "s2", toolName: "web_search", status: "failed", summary: "Searching for late openings" }
    ]
    readonly property var connection: [
        { kind: "tool", toolUseId: "c1", toolName: "mail_search", status: "completed", presentationType: "connectors",
          connectors: [{ id: "mail", name: "Mail", iconName: "mail", logoUrl: null,
                         tools: [{ id: "find", name: "Find messages" }, { id: "send", name: "Send a message" }] },
                       { id: "notes", name: "Notes", iconName: "sticky-note", logoUrl: null,
                         tools: [{ id: "write", name: "Write a note" }] }] }
    ]
    readonly property var reasoning: [
        { kind: "thinking", isStreaming: false, durationMs: 4200,
          text: "The user asks about **opening hours**. The museum's own page is the most reliable source; the news article mentions *late openings* on Thursdays.\n\n- check the visit page\n- compare with the article" }
    ]

    columns: 3
    spacing: 8
    width: 520 * 3 + 16
    height: 620 * 2 + 8

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    // Two sites' icons, kept before the sheets are made (nothing here reaches the service).
    readonly property bool iconsKept: QuibReplyRules.keepSourceFavicon("www.museum.example.org", gallery.orangeIcon)
                                      && QuibReplyRules.keepSourceFavicon("transit.example.org", gallery.blueIcon)

    DetailsSample { objectName: "searchDetailsLight"; scheme: Environment.Light; blocks: gallery.iconsKept ? gallery.search : [] }
    DetailsSample { objectName: "connectionDetailsLight"; scheme: Environment.Light; blocks: gallery.connection }
    DetailsSample { objectName: "reasoningDetailsLight"; scheme: Environment.Light; blocks: gallery.reasoning }
    DetailsSample { objectName: "searchDetailsDark"; scheme: Environment.Dark; blocks: gallery.iconsKept ? gallery.search : [] }
    DetailsSample { objectName: "connectionDetailsDark"; scheme: Environment.Dark; blocks: gallery.connection }
    DetailsSample { objectName: "reasoningDetailsDark"; scheme: Environment.Dark; blocks: gallery.reasoning }
}
