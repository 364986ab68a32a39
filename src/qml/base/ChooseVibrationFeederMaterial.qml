// The footprint kept in a row of `VibrationFeeder`, shared with the page as `vibrationFeederMaterial`.
MaterialChooser {
    objectName: "ChooseVibrationFeederMaterial"
    model: settingDB.model("VibrationFeeder")
    column: "Materiel"
    holder: settingEvent
    holderProperty: "vibrationFeederMaterial"
    title: settingEvent.vibrationFeederMaterial
}
