import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply

// One scheme's worth of tool-use rows and places cards.
WithScreenBackground {
    id: column

    required property int scheme

    readonly property string suffix: column.scheme === Environment.Dark ? "Dark" : "Light"
    readonly property var allPlaces: [
        { name: "Blue Door Cafe", address: "12 Pine St, Portland", categories: [], latitude: 45.52, longitude: -122.68, distanceMeters: 150, rating: 4.5, reviewCount: 120, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Pine Street Books", address: "13 Pine St, Portland", categories: [], latitude: 45.525000000000006, longitude: -122.68, distanceMeters: 460, rating: 4, reviewCount: null, price: null, isOpenNow: true, phone: null, url: null },
        { name: "Harbor Noodle Bar", address: "14 Pine St, Portland", categories: [], latitude: 45.53, longitude: -122.68, distanceMeters: 770, rating: 4, reviewCount: 122, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Lantern Bakery", address: "15 Pine St, Portland", categories: [], latitude: 45.535000000000004, longitude: -122.68, distanceMeters: 1080, rating: 4.5, reviewCount: null, price: null, isOpenNow: false, phone: null, url: null },
        { name: "Corner Market", address: "16 Pine St, Portland", categories: [], latitude: 45.540000000000006, longitude: -122.68, distanceMeters: 1390, rating: 4, reviewCount: 124, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Riverside Tacos", address: "17 Pine St, Portland", categories: [], latitude: 45.545, longitude: -122.68, distanceMeters: 1700, rating: 4, reviewCount: null, price: null, isOpenNow: true, phone: null, url: null },
        { name: "The Green Room", address: "18 Pine St, Portland", categories: [], latitude: 45.550000000000004, longitude: -122.68, distanceMeters: 2010, rating: 4.5, reviewCount: 126, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Maple & Rye", address: "19 Pine St, Portland", categories: [], latitude: 45.555, longitude: -122.68, distanceMeters: 2320, rating: 4, reviewCount: null, price: null, isOpenNow: false, phone: null, url: null },
        { name: "Night Owl Diner", address: "20 Pine St, Portland", categories: [], latitude: 45.56, longitude: -122.68, distanceMeters: 2630, rating: 4, reviewCount: 128, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Fern Tea House", address: "21 Pine St, Portland", categories: [], latitude: 45.565000000000005, longitude: -122.68, distanceMeters: 2940, rating: 4.5, reviewCount: null, price: null, isOpenNow: true, phone: null, url: null },
        { name: "Eleventh Place", address: "22 Pine St, Portland", categories: [], latitude: 45.57, longitude: -122.68, distanceMeters: 3250, rating: 4, reviewCount: 130, price: "$$", isOpenNow: true, phone: null, url: null },
        { name: "Twelfth Place", address: "23 Pine St, Portland", categories: [], latitude: 45.575, longitude: -122.68, distanceMeters: 3560, rating: 4, reviewCount: null, price: null, isOpenNow: false, phone: null, url: null }
    ]

    Environment.colorScheme: column.scheme
    width: 440

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        SectionHeader { title: "Tool steps and places"; subtitle: column.suffix; topPadding: 0 }
        ToolUseRow {
            objectName: "toolRowRunning" + column.suffix
            width: parent.width
            toolName: "web_search"
            iconName: "ic_globe"
        }
        ToolUseRow {
            id: completed
            objectName: "toolRowCompleted" + column.suffix
            width: parent.width
            toolName: "places_search"
            status: ToolCardRules.Completed
            result: "Found **three** places near Pine St."
            isExpanded: true
        }
        ToolUseRow {
            objectName: "toolRowFailed" + column.suffix
            width: parent.width
            toolName: "get_weather"
            summary: "Weather for Portland"
            status: ToolCardRules.Failed
        }
        PlacesResultCard {
            objectName: "placesOne" + column.suffix
            width: parent.width
            places: ({ title: "Places", query: "coffee", near: "Near Pine St, Portland", latitude: 45.52,
                      longitude: -122.68, places: column.allPlaces.slice(0, 1) })
        }
        PlacesResultCard {
            objectName: "placesThree" + column.suffix
            width: parent.width
            places: ({ title: "Places", query: "coffee", near: "Near Pine St, Portland", latitude: 45.52,
                      longitude: -122.68, places: column.allPlaces.slice(0, 3) })
        }
        PlacesResultCard {
            objectName: "placesTwelve" + column.suffix
            width: parent.width
            places: ({ title: "Places", query: "coffee", near: "Near Pine St, Portland", latitude: 45.52,
                      longitude: -122.68, places: column.allPlaces.slice(0, 12) })
        }
    }
}
