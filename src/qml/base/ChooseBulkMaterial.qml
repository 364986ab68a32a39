// The footprint kept in a row of `BulkBank`, shared with the page as `bulkMaterial`.
MaterialChooser {
    objectName: "ChooseBulkMaterial"
    model: settingDB.model("BulkBank")
    column: "Material"
    holder: settingEvent
    holderProperty: "bulkMaterial"
    title: settingEvent.bulkMaterial
}
