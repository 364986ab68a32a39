import QtQuick 2.12
import QtTest 1.2
import "qrc:/setting"

// The settings frame with its nine sub-pages loaded: each tab shows its page, and the lock reaches
// the page shown at once.
Item {
    id: root
    width: 1920
    height: 1000

    PageSettingForm { id: form; anchors.fill: parent }

    TestCase {
        name: "SettingSubPages"
        when: windowShown

        readonly property var pages: [["linearEncoderInit", "PageLinearEncoder", "pageLinearEncoder"],
            ["placementHeadInit", "PagePlacementHead", "pagePlacementHead"], ["platformInit", "PagePlatform", "pagePlatform"],
            ["leftStackBankInit", "PageLeftStackBank", "pageLeftStackBank"],
            ["rightStackBankInit", "PageRightStackBank", "pageRightStackBank"],
            ["vibrationFeederInit", "PageVibrationFeeder", "pageVibrationFeeder"], ["trayInit", "PageTray", "pageTray"],
            ["bulkInit", "PageBulkBank", "pageBulkBank"], ["systemOptionsInit", "PageSystemOptions", "pageSystemOptions"]]

        function loaded(name) { return findChild(form, "loader_" + name) }

        function test_every_tab_shows_its_loaded_page() {
            pages.forEach(function (p) {
                settingEvent.currentPage = p[0]
                var l = loaded(p[1])
                compare(l.status, Loader.Ready, p[1])
                compare(l.item.objectName, p[2])
                verify(l.item.visible, p[1])
                pages.forEach(function (q) { if (q !== p) verify(!loaded(q[1]).item.visible, q[1]) })
            })
        }

        function test_the_lock_reaches_the_page_shown() {
            pageEvent.setModify = false
            settingEvent.currentPage = "linearEncoderInit"
            var encoder = loaded("PageLinearEncoder").item
            encoder.table.select(0)
            verify(!findChild(encoder.teach, "arrow_up").enabled)
            pageEvent.setModify = true
            verify(findChild(encoder.teach, "arrow_up").enabled)
            settingEvent.currentPage = "systemOptionsInit"
            var options = loaded("PageSystemOptions").item
            verify(findChild(options, "panel").enabled)
            pageEvent.setModify = false
            verify(!findChild(options, "panel").enabled)
            verify(findChild(options, "notes").enabled)
        }
    }
}
