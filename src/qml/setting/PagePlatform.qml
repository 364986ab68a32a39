PagePoints {
    objectName: "pagePlatform"
    table: "Platform"
    cam: "Dcam"
    channel: "Dcam"
    cameraTitle: qsTr("下相机设置:")
    canShowCamera: true
}
