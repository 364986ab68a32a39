// Replaces a bank table by a stored set: a double click on a set (see PageStackBank.replaceWith).
BankSetList {
    objectName: "modifyStackBank"
    property string bankName: ""
    property string tableName: ""
    title: bankName
}
