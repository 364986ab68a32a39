// The template a `BulkBank` row searches for, shared with the page as `bulkModel`.
TemplateChooser {
    objectName: "ChooseBulkModel"
    title: qsTr("散料模板")
    suffix: ".bulk"
    model: settingDB.model("BulkBank")
    column: "Bulk"
    holder: settingEvent
    holderProperty: "bulkModel"
}
