// Deletes a stored set: a double click on a set (see PageStackBank.deleteSet).
BankSetList {
    objectName: "popupDeleteStackBank"
    property string bankName: ""
}
