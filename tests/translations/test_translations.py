"""scripts/translations on a small source tree: the check names every text that lacks a finished
translation or is no longer in the program, and an update keeps what was translated."""
import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "translations"

QML = 'import QtQuick 2.4\nText { text: qsTr("保存") + qsTr("料站无效: %1").arg(1) + qsTr("message") }\n'
CPP = '#include <QObject>\nclass Boot : public QObject { Q_OBJECT void f() { tr("舱门打开..."); } };\n'


def ts(language, entries):
    body = "".join(f"<context><name>{ctx}</name><message><source>{src}</source>{tr}</message></context>"
                   for ctx, src, tr in entries)
    return f'<?xml version="1.0" encoding="utf-8"?><!DOCTYPE TS><TS version="2.1" language="{language}">{body}</TS>'


def done(text):
    return f"<translation>{text}</translation>"


ENGLISH = [("Page", "保存", done("Save")), ("Page", "料站无效: %1", done("Invalid stack: %1")),
           ("Page", "message", done("Message")), ("Boot", "舱门打开...", done("Cover open..."))]
CHINESE = [("Page", "message", done("消息"))]


def run(tmp_path, *args):
    return subprocess.run([sys.executable, str(SCRIPT), "--src", str(tmp_path / "src"), "--dir",
                           str(tmp_path / "language"), *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=120)


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "src").mkdir()
    (tmp_path / "language").mkdir()
    (tmp_path / "src" / "Page.qml").write_text(QML, encoding="utf-8")
    (tmp_path / "src" / "boot.h").write_text(CPP, encoding="utf-8")
    return tmp_path


def write(tree, english, chinese=CHINESE):
    (tree / "language" / "english.ts").write_text(ts("en", english), encoding="utf-8")
    (tree / "language" / "chinese.ts").write_text(ts("zh_CN", chinese), encoding="utf-8")


def test_complete_files_pass(tree):
    write(tree, ENGLISH)
    result = run(tree, "--check")
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize("english, chinese, named", [
    (ENGLISH[1:], CHINESE, "english.ts: Page: '保存': no finished translation"),
    ([("Page", "保存", '<translation type="unfinished">Save</translation>')] + ENGLISH[1:], CHINESE,
     "english.ts: Page: '保存': no finished translation"),
    ([("Page", "料站无效: %1", done("Invalid stack"))] + ENGLISH[:1] + ENGLISH[2:], CHINESE,
     "english.ts: Page: '料站无效: %1': place markers differ"),
    (ENGLISH + [("Page", "删除", done("Delete"))], CHINESE, "english.ts: Page: '删除': no longer in the program"),
    (ENGLISH, [], "chinese.ts: Page: 'message': no finished translation"),
])
def test_check_names_what_is_wrong(tree, english, chinese, named):
    write(tree, english, chinese)
    result = run(tree, "--check")
    assert result.returncode == 1
    assert named in result.stdout


def test_update_keeps_translations_drops_lost_texts_and_fills_from_a_table(tree):
    write(tree, ENGLISH[1:] + [("Gone", "删除", done("Delete"))])
    # The table's text gets the source's blanks; the C++ text moved context and keeps its English.
    (tree / "table.tsv").write_text("保存\t  Save \n", encoding="utf-8")
    (tree / "src" / "boot.h").write_text(CPP.replace("Boot", "SysService"), encoding="utf-8")
    assert run(tree, "--fill", str(tree / "table.tsv")).returncode == 0
    written = (tree / "language" / "english.ts").read_text(encoding="utf-8")
    assert "<source>保存</source>\n        <translation>Save</translation>" in written
    assert "<name>SysService</name>" in written and "Cover open..." in written
    assert "删除" not in written
    assert run(tree, "--check").returncode == 0
