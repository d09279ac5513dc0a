import QtQuick
import PlatformUI
import Vorla.Shell
import Vorla.DesignKit
import Vorla.Mascot
import Vorla.Onboarding

// The onboarding story: five pages of copy over one animated scene. From the back: the
// background, the scene (its canvas sized so that the story's content band fits the space the
// two blocks leave, 80 to spare, the rest running under the blocks and their shades), then the
// top block (the back button, hidden on the first page, and the page texts, each page's opacity
// following the page and the drag) and the bottom block (the page dots, which assistive
// technologies see as a "Page" slider, and "Next" / "Get started", the default button). Arrow
// keys go through the key hub; a horizontal drag of at least 10 anywhere scrubs the scene while
// the buttons keep working. With reduce motion nothing animates and the scene stands still.
// Shown again (Back from the step after it), it starts on the page it was left on: `resumePage`.
// Inputs in order: onGetStarted (the signal `getStarted`), resumePage (0: the first page).
Item {
    id: root
    objectName: "onboardingStoryView"

    signal getStarted()
    property int resumePage: 0
    readonly property int page: story.page

    readonly property bool still: root.Environment.reduceMotion
    readonly property real s: MacTextSize.scale
    readonly property int scheme: Environment.colorScheme
    readonly property alias story: story
    // The page plus the drag: the texts' place, eased on page changes unless still or dragging.
    property real position: story.page + story.drag

    width: parent ? parent.width : 800
    height: parent ? parent.height : 700
    focus: true
    Accessible.ignored: false
    // Assistive technologies see the story as a step named by the page it shows (the sheet that
    // holds it takes that name).
    Accessible.role: Accessible.Pane
    Accessible.name: {
        const shown = story.pages[story.page]
        return !shown ? "" : shown.spokenHeadline
    }

    // Set once the story stands on the page it starts on: resumed on a later page, the texts stand
    // there at once rather than sliding past every page before it.
    property bool placed: false

    Behavior on position {
        enabled: root.placed && !root.still && !story.scrubbing
        NumberAnimation {
            duration: 350
            easing.type: story.released ? Easing.OutCubic : Easing.InOutCubic
        }
    }

    OnboardingStoryState {
        id: story
        still: root.still
        onGetStarted: root.getStarted()
    }

    OnboardingStoryKeys {
        objectName: "storyKeys"
        story: story
    }

    Component.onCompleted: {
        root.forceActiveFocus()
        story.resumeAt(root.resumePage)
        root.placed = true
        story.appear()
    }

    Rectangle {
        objectName: "storyBackground"
        z: -2
        anchors.fill: parent
        color: DesignColors.asset("backgroundColor", root.scheme)
    }

    // The scene: the space between the blocks.
    Item {
        id: scene
        objectName: "storyScene"
        z: -1
        y: topBlock.height
        width: root.width
        height: Math.max(0, root.height - topBlock.height - bottomBlock.height)
        Accessible.ignored: true

        readonly property var canvas: story.sceneCanvas(scene.width, scene.height)

        AnimationCanvas {
            objectName: "storyCanvas"
            view: story.sceneView
            x: scene.canvas.x
            y: scene.canvas.y
            width: scene.canvas.width
            height: scene.canvas.height
        }
    }

    Item {
        id: topBlock
        objectName: "storyTopBlock"
        width: root.width
        height: backRow.height + 44 + texts.height

        Column {
            objectName: "storyTopShade"
            width: parent.width
            Rectangle {
                width: parent.width
                height: topBlock.height
                color: DesignColors.asset("backgroundColor", root.scheme)
            }
            Rectangle {
                width: parent.width
                height: 40
                gradient: Gradient {
                    GradientStop { position: 0; color: DesignColors.asset("backgroundColor", root.scheme) }
                    GradientStop { position: 1; color: DesignKit.withOpacity(DesignColors.asset("backgroundColor", root.scheme), 0) }
                }
            }
        }

        Item {
            id: backRow
            width: parent.width
            height: 16 + back.height

            MacBackButton {
                id: back
                objectName: "storyBackButton"
                x: 16
                y: 16
                iconName: "ic_chevron_left"
                title: DesignKit.localized("Back")
                opacity: story.page === 0 ? 0 : 1
                enabled: story.page !== 0
                Accessible.ignored: story.page === 0
                onBack: story.goBack()
            }
        }

        Item {
            id: texts
            objectName: "storyTexts"
            x: 16
            y: backRow.height + 44
            width: parent.width - 32
            height: {
                let tallest = 0
                for (let i = 0; i < pageTexts.count; ++i) {
                    const column = pageTexts.itemAt(i)
                    if (column)
                        tallest = Math.max(tallest, column.implicitHeight)
                }
                return tallest
            }

            Repeater {
                id: pageTexts
                model: story.pages

                Column {
                    id: pageColumn
                    required property int index
                    required property var modelData
                    objectName: "storyPage" + pageColumn.index
                    width: texts.width // qmllint disable unqualified
                    spacing: 8
                    opacity: story.textOpacity(root.position, pageColumn.index) // qmllint disable unqualified
                    // A page out of view (off to the side, faded out) is not shown, so that a reader
                    // hears only the page a person sees, and both pages while the story slides. The
                    // column itself only lays its texts out: no object of a reader's.
                    visible: pageColumn.opacity > 0

                    Text {
                        objectName: "storyHeadline" + pageColumn.index
                        width: parent.width
                        text: pageColumn.modelData.headline
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: pageColumn.modelData.isWordmark ? DesignKit.font("Figtree-Black", 52 * root.s)
                                                              : DesignKit.font("Figtree-Bold", 32 * root.s)
                        color: DesignColors.asset("primaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.role: Accessible.Heading
                        // The wordmark is read as the word it shows, as the story's name says it.
                        Accessible.name: pageColumn.modelData.spokenHeadline
                    }

                    Text {
                        objectName: "storySubtitle" + pageColumn.index
                        width: parent.width
                        text: pageColumn.modelData.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: DesignKit.font("Figtree-Medium", 15.5 * root.s) // qmllint disable unqualified
                        color: DesignColors.asset("secondaryTextColor", root.scheme) // qmllint disable unqualified
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }

    Item {
        id: bottomBlock
        objectName: "storyBottomBlock"
        y: root.height - bottomBlock.height
        width: root.width
        height: 14 + bottomColumn.height + 16

        Column {
            objectName: "storyBottomShade"
            y: -40
            width: parent.width
            Rectangle {
                width: parent.width
                height: 40
                gradient: Gradient {
                    GradientStop { position: 0; color: DesignKit.withOpacity(DesignColors.asset("backgroundColor", root.scheme), 0) }
                    GradientStop { position: 1; color: DesignColors.asset("backgroundColor", root.scheme) }
                }
            }
            Rectangle {
                width: parent.width
                height: bottomBlock.height
                color: DesignColors.asset("backgroundColor", root.scheme)
            }
        }

        Column {
            id: bottomColumn
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 14

            Item {
                width: parent.width
                height: dots.height

                Row {
                    id: dots
                    objectName: "storyDots"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Accessible.ignored: true

                    Repeater {
                        model: story.pageCount

                        Rectangle {
                            id: dot
                            required property int index
                            objectName: "storyDot" + dot.index
                            width: dot.index === story.page ? 22 : 8 // qmllint disable unqualified
                            height: 8
                            radius: 4
                            color: DesignColors.asset(dot.index === story.page ? "primaryTextColor" : "borderColorSubtle", // qmllint disable unqualified
                                                      root.scheme)
                            Behavior on width {
                                enabled: !root.still // qmllint disable unqualified
                                NumberAnimation { duration: 500; easing.type: Easing.OutQuad }
                            }
                            Behavior on color {
                                enabled: !root.still // qmllint disable unqualified
                                ColorAnimation { duration: 500; easing.type: Easing.OutQuad }
                            }
                        }
                    }
                }

                // The dots as assistive technologies see them: one adjustable "Page" slider.
                Item {
                    id: pageSlider
                    objectName: "storyPageSlider"
                    anchors.fill: dots
                    readonly property real from: 0
                    readonly property real to: story.pageCount - 1
                    readonly property real minimumValue: 0
                    readonly property real maximumValue: story.pageCount - 1
                    readonly property real stepSize: 1
                    property real value: story.page
                    Accessible.role: Accessible.Slider
                    Accessible.name: DesignKit.localized("Page")
                    Accessible.description: story.pageValueText
                    Accessible.onIncreaseAction: story.adjustSlider(story.page + 1)
                    Accessible.onDecreaseAction: story.adjustSlider(story.page - 1)

                    onValueChanged: {
                        if (pageSlider.value === story.page)
                            return
                        story.adjustSlider(pageSlider.value)
                        pageSlider.value = Qt.binding(() => story.page)
                    }
                }
            }

            ProminentButton {
                objectName: "storyNextButton"
                title: story.isLastPage ? DesignKit.localized("Get started") : DesignKit.localized("Next")
                isDefault: true
                capsWidth: true
                onAction: story.goForward()
            }
        }
    }

    DragHandler {
        objectName: "storyDrag"
        target: null
        dragThreshold: 10
        yAxis.enabled: false
        onTranslationChanged: story.dragMoved(translation.x, root.width)
        onActiveChanged: {
            if (!active)
                story.dragEnded()
        }
    }
}
