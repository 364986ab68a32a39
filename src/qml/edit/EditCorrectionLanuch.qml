import QtQuick 2.12

// Re-teaches one component chosen for the coordinate correction; "保存" writes the pair into its
// entry of the chosen list. The component page keeps the preview running.
EditTeachPopup {
    id: popup
    objectName: "editCorrectionLanuch"
    ownsVideo: false
    property var entries: null
    property int entry: -1
    property alias comp: comp
    onSaved: {
        entries.setProperty(entry, "x", valueX.toFixed(2))
        entries.setProperty(entry, "y", valueY.toFixed(2))
    }
    PartOutline { id: comp; parent: popup.previewArea; edge: "red"; enlarged: popup.previewState === "full screen" }
}
