import QtQuick 2.4
import QtQuick.Controls 2.2

// The program's release notes, newest first: one section per release, headed by "----" and the
// release date as eight digits.
Item {
    id: page
    objectName: "pageUpdateLog"

    ScrollView {
        anchors.fill: parent
        anchors.margins: 10
        TextArea {
            objectName: "notes"
            readOnly: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 22
            text: qsTr("----20261212\n" +
                       "1. 生产页面: 元件列表、上相机图像、线阵传感器图像、气压与吸嘴显示, 启动/暂停/单步/终止.\n" +
                       "2. 生产日志: 按日期和文件查看贴装记录与统计.\n" +
                       "3. 待机时选择元件时若贴头正在动作, 不再移动相机.\n" +
                       "\n" +
                       "----20261201\n" +
                       "1. 文件列表与编辑模式: 坐标导入、基板设置、物料设置、坐标列表.\n" +
                       "2. 设置与测试工具页面.\n" +
                       "\n" +
                       "----20261115\n" +
                       "1. 第一版: 手动控制、相机与贴装头测试.\n")
        }
    }
}
