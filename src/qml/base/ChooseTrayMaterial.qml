// The footprint kept in a row of `Tray`, shared with the page as `trayMaterial`.
MaterialChooser {
    objectName: "ChooseTrayMaterial"
    model: settingDB.model("Tray")
    column: "Materiel"
    holder: settingEvent
    holderProperty: "trayMaterial"
    title: settingEvent.trayMaterial
}
