import QtQuick 2.4

// "导出散料库": the chosen bulk-bank row back into the bulk-test fields.
PopupBulkBank {
    title: qsTr("散料库数据导出")
    actionText: qsTr("导出")
}
