import QtQuick
import PlatformUI
import Vorla.Markdown

// A chat reply and the same text on paper, light and dark, for people to look at:
//   VORLA_RENDERER=app/markdown/quick/markdown-render-qml scripts/render-qml \
//     app/markdown/quick/gallery/MarkdownGallery.qml out.png
Grid {
    id: gallery
    columns: 2
    spacing: 0

    readonly property string sample: "# Weekend plan\n\n" +
        "Here is what I found for **Saturday**, with sources " +
        "[Tides](https://tides.example.com/sf?vorlaCitation=vorla-source&vorlaCitationTitle=tides.example.com" +
        "&vorlaCitationA11y=Source%201) and a [city guide](https://www.example.org/guide).\n\n" +
        "1. Morning walk along the *waterfront*\n2. Lunch at noon\n- [x] Book the table\n- [ ] Pack a jacket\n\n" +
        "| Time | Place | Cost |\n|:--|:-:|--:|\n| 9:00 | Pier 39 | free |\n| 12:30 | Ferry Building | $40 |\n\n" +
        "```python\ndef budget(items):\n    return sum(items)\n```\n\n" +
        "> Fog usually lifts by noon; the energy is \\(E = mc^2\\).\n\n---\n\nAsk me for `more` ideas."
    readonly property bool ready: chatLight.textState.layoutGeneration > 0 && chatDark.textState.layoutGeneration > 0
        && paperLight.textState.layoutGeneration > 0 && paperDark.textState.layoutGeneration > 0

    Rectangle {
        width: 760; height: 980; color: "#FFFFFF"
        MarkdownText { id: chatLight; x: 24; y: 24; width: 712; text: gallery.sample; style: MarkdownTextState.Chat }
    }
    Rectangle {
        width: 760; height: 980; color: "#1C1C1E"
        Environment.colorScheme: Environment.Dark
        MarkdownText { id: chatDark; x: 24; y: 24; width: 712; text: gallery.sample; style: MarkdownTextState.Chat }
    }
    Rectangle {
        width: 760; height: 980; color: "#FBE38A"
        MarkdownText { id: paperLight; x: 24; y: 24; width: 712; text: gallery.sample; style: MarkdownTextState.Paper }
    }
    Rectangle {
        width: 760; height: 980; color: "#4A3F1E"
        Environment.colorScheme: Environment.Dark
        MarkdownText { id: paperDark; x: 24; y: 24; width: 712; text: gallery.sample; style: MarkdownTextState.Paper }
    }
}
