PageStackBank {
    objectName: "pageLeftStackBank"
    side: "left"
}
