PageStackBank {
    objectName: "pageRightStackBank"
    side: "right"
}
