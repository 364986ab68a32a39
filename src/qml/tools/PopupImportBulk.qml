import QtQuick 2.4

// "数据保存": the bulk-test values into the chosen bulk-bank row.
PopupBulkBank {
    title: qsTr("散料保存")
    actionText: qsTr("保存")
}
