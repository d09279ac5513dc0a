import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Onboarding

// The onboarding story's first and last pages, light and dark, with motion reduced so that the
// scene shows each page's still frame: scripts/render-qml draws it for people.
Row {
    width: 4 * 480
    height: 760

    Environment.theme: AppTheme.theme
    Environment.reduceMotion: true

    component Page: Item {
        id: page
        property bool dark: false
        property int shown: 0
        width: 480
        height: 760
        Environment.colorScheme: page.dark ? Environment.Dark : Environment.Light

        OnboardingStoryView {
            id: view
            Component.onCompleted: {
                for (let i = 0; i < page.shown; ++i)
                    view.story.goForward()
            }
        }
    }

    Page { shown: 0 }
    Page { shown: 4 }
    Page { shown: 0; dark: true }
    Page { shown: 4; dark: true }
}
