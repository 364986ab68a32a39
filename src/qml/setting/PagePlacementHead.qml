PagePoints {
    objectName: "pagePlacementHead"
    table: "PlacementHead"
    cam: "Ucam"
    channel: "UcamPreview"
    cameraTitle: qsTr("上相机设置:")
    canEnlarge: true
}
