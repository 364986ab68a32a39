/*
 * Tests the bridge between the program and an embedded Python interpreter, run through RunPy.
 * initTestCase writes a module directory: the rpyfix helpers, a module that raises on import, a
 * .py/.pyc pair, and entries that are not modules. It loads that directory once with
 * RunPy::loadModules and keeps the captured log and the failure list for later slots. Most tests
 * call rpyfix functions through RunPy::callFunc and compare the QVariant results with same(), so
 * conversions in both directions are checked by type as well as value. Interpreter state carries
 * over from slot to slot in declaration order: the rpyfix counter, the rewritten broken.py and the
 * reset done by dbgInfo all depend on what earlier slots did.
 */
#include "pyinclude.h"

#include "dbvalue.h"
#include "runpy.h"

#include "logcapture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using testkit::LogCapture;

namespace {
// Equal values of equal types, element by element (QVariant's == converts between types).
bool same(const QVariant& a, const QVariant& b)
{
    // Different types never match even when convertible, so QVariant(1) differs from QVariant(1.0)
    // and from QVariant("1"), although plain == would accept both.
    if (a.userType() != b.userType())
        return false;
    // Lists are compared element by element and recursively, so a type mismatch deep inside a
    // nested list is still caught.
    if (a.userType() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.userType() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keys come out sorted, so equal key lists mean equal key sets; every lookup
        // in y below then finds its key.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // Scalars of the same type fall back to QVariant's own comparison.
    return a == b;
}

// Renders a value through QDebug, type name included, for the failure messages of QVERIFY2.
QString describe(const QVariant& v)
{
    QString text;
    QDebug(&text) << v;
    return text;
}

// Python source of the rpyfix module. describe reports each argument's Python type name and repr.
// make evaluates an expression so that any Python value can be returned. echo returns its
// arguments as a tuple. count bumps a module-global counter. boom raises. setenv changes the
// interpreter's os.environ.
const char fixture[] = R"(import os
import builtins
count_value = 0
not_callable = 5
def describe(*args):
    return ["%s:%r" % (type(a).__name__, a) for a in args]
def make(expr):
    return eval(expr)
def echo(*args):
    return args
def count():
    global count_value
    count_value += 1
    return count_value
def boom():
    raise RuntimeError("boom from the fixture")
def setenv(name, value):
    os.environ[name] = value
    return "ok"
)";
}

// Slots run in declaration order and share one interpreter, so later slots rely on modules and
// state left by earlier ones.
class TestRunPy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startImportsInNameOrderAndSkipsBrokenModules();
    void embedsDebiansInterpreter();
    void toPython_data();
    void toPython();
    void fromPython_data();
    void fromPython();
    void failureTexts_data();
    void failureTexts();
    void raisingCallLogsTracebackKeepsStateAndImportsAgain();
    void namesAndArguments();
    void evalAndCallScript();
    void dbgInfoLoadsModulesAfresh();
    void images();
    void pointResults();
    void invokableFromScript();
    void installedThreadModuleWritesTheLog();
    void storedNumbersReadAlike_data();
    void storedNumbersReadAlike();

private:
    void write(const QString& name, const QByteArray& text);
    // Holds the modules handed to loadModules; write() puts files here, and one slot rewrites
    // broken.py in it.
    QTemporaryDir dir;
    // Scratch directory where the thread module is pointed to write its log files.
    QTemporaryDir work;
    // Log lines captured during the single loadModules call in initTestCase.
    QStringList loadLog;
    // File names that loadModules reported as failing to import.
    QStringList failed;
};

// Creates or truncates a file in dir. QVERIFY returns only from this helper on failure, so the
// calling slot goes on and fails later on the missing module.
void TestRunPy::write(const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void TestRunPy::initTestCase()
{
    // Both temporary directories must exist before anything is written or loaded.
    QVERIFY(dir.isValid() && work.isValid());
    write("rpyfix.py", fixture);
    write("Alpha.py", "value = 1\n");
    // Raises on import, so the loader must report it and still import the modules after it.
    write("broken.py", "raise ImportError('not today')\n");
    // Counts its runs in builtins, which every module shares, so a second execution through
    // twice.pyc would push the count to 2.
    write("twice.py", "import builtins\nbuiltins.twice_runs = getattr(builtins, 'twice_runs', 0) + 1\n");
    // An empty .pyc beside twice.py: it gets its own log line, but the module body may run only
    // once.
    write("twice.pyc", "");
    write("Zeta.py", "value = 2\n");
    // Neither notes.txt nor the directory folder.py may appear in the import log.
    write("notes.txt", "");
    QVERIFY(QDir(dir.path()).mkdir("folder.py"));
    LogCapture log;
    // The directory is passed with a trailing slash; the return value lists the modules that
    // failed.
    failed = RunPy::loadModules(dir.path() + "/");
    loadLog = log.lines();
}

void TestRunPy::startImportsInNameOrderAndSkipsBrokenModules()
{
    QStringList imports;
    // Only the "Import module[...]" lines are kept; qDebug prints a QString in double quotes,
    // which is why the expected texts carry them.
    for (const QString& line : loadLog)
        if (line.startsWith("\"Import module["))
            imports << line;
    // Case-insensitive name order (Alpha, broken, ..., Zeta last), with folder.py and notes.txt
    // skipped.
    QCOMPARE(imports, QStringList({"\"Import module[Alpha.py] success!\"", "\"Import module[broken.py] failed!\"",
                                   "\"Import module[rpyfix.py] success!\"", "\"Import module[twice.py] success!\"",
                                   "\"Import module[twice.pyc] success!\"", "\"Import module[Zeta.py] success!\""}));
    QCOMPARE(failed, QStringList({"broken.py"}));
    // The Python exception text of the failed import reaches the log.
    QVERIFY(loadLog.join('\n').contains("ImportError: not today"));
    // A count of 1 shows that twice.py and twice.pyc together ran the module body once.
    QCOMPARE(RunPy::callScript("__import__('builtins').twice_runs"), QVariant(1));  // one module, run once
    // Zeta has no make, so callFunc returns findFunctionText followed by the full name rather than
    // raising.
    QCOMPARE(RunPy::callFunc("Zeta.make"), QVariant(RunPy::findFunctionText + QString("Zeta.make")));
    // A failed lookup must not leave a Python error pending for the next call.
    QVERIFY(PyErr_Occurred() == nullptr);
}

void TestRunPy::embedsDebiansInterpreter()
{
    QCOMPARE(RunPy::callScript("__import__('sys').prefix"), QVariant("/usr"));
    QCOMPARE(RunPy::callScript("__import__('sys').argv"), QVariant(QVariantList{"python.py"}));
    // The module directory is on sys.path, which is what lets a later slot import broken by name.
    QVERIFY(RunPy::callScript("__import__('sys').path").toList().contains(RunPy::moduleDir()));
    // extension modules load (and are never re-initialised)
    QCOMPARE(RunPy::callScript("int(__import__('numpy').arange(4).sum())"), QVariant(6));
}

void TestRunPy::toPython_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("python");
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVariantMap map{{"opt", "log"}, {"context", "x"}};
    // An invalid QVariant becomes an empty tuple.
    QTest::newRow("invalid") << QVariant() << "tuple:()";
    QTest::newRow("bool") << QVariant(true) << "bool:True";
    QTest::newRow("int") << QVariant(-7) << "int:-7";
    // 4000000000 is above the 32-bit signed range but still reaches Python as an exact int.
    QTest::newRow("uint") << QVariant(4000000000u) << "int:4000000000";
    // -1 shifted left by 40 is -1099511627776, which checks the signed 64-bit path.
    QTest::newRow("int64") << QVariant(qlonglong(-1) << 40) << "int:-1099511627776";
    // All bits set in 64 unsigned bits is 18446744073709551615, the largest quint64.
    QTest::newRow("uint64") << QVariant(~qulonglong(0)) << "int:18446744073709551615";
    QTest::newRow("double") << QVariant(1.5) << "float:1.5";
    // The repr switches to double quotes because the text holds single quotes; the Chinese
    // characters must arrive unchanged.
    QTest::newRow("text") << QVariant(QString("贴片 'q'")) << "str:\"贴片 'q'\"";
    // A QByteArray becomes str and stops at its first zero byte, so "ab\0cd" arrives as 'ab'.
    QTest::newRow("bytes to zero") << QVariant(QByteArray("ab\0cd", 5)) << "str:'ab'";
    // The invalid UTF-8 byte 0xff decodes to the replacement character U+FFFD.
    QTest::newRow("bytes not utf8") << QVariant(QByteArray("a\xff")) << QString("str:'a") + QChar(0xFFFD) + "'";
    QTest::newRow("point") << QVariant(QPoint(3, -4)) << "tuple:(3, -4)";
    QTest::newRow("pointf") << QVariant(QPointF(1.5, 2)) << "tuple:(1.5, 2.0)";
    // QVariantList becomes a tuple, recursively; a one-element list reprs as (True,).
    QTest::newRow("list as tuple") << QVariant(QVariantList{1, "a", QVariantList{true}}) << "tuple:(1, 'a', (True,))";
    // The dict repr shows insertion order, so 'context' before 'opt' means entries are inserted in
    // QVariantMap's sorted key order.
    QTest::newRow("map") << QVariant(map) << "dict:{'context': 'x', 'opt': 'log'}";
    // An image is passed as its img2Str text.
    QTest::newRow("image") << QVariant(img) << "str:'" + RunPy::img2Str(img) + "'";
    // An unconvertible Qt type becomes a message string that names the type.
    QTest::newRow("unsupported") << QVariant(QSize(1, 2)) << "str:'RunPy unsupported type: QSize'";
}

void TestRunPy::toPython()
{
    QFETCH(QVariant, value);
    QFETCH(QString, python);
    // describe receives the value as its only argument, so the result is a one-element list.
    const QVariant result = RunPy::callFunc("rpyfix.describe", {value});
    QCOMPARE(result, QVariant(QVariantList{python}));
}

void TestRunPy::fromPython_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool") << "True" << QVariant(true);
    // -2**31 still fits in int, so the result must be an int, not a qlonglong.
    QTest::newRow("int") << "-2**31" << QVariant(int(-2147483647 - 1));
    // 2**31 = 2147483648 is one past the int maximum and becomes qlonglong.
    QTest::newRow("int 33 bits") << "2**31" << QVariant(qlonglong(2147483648LL));
    // -2**63 is LLONG_MIN, the lowest value that still fits qlonglong.
    QTest::newRow("int 64 bits") << "-2**63" << QVariant(qlonglong(LLONG_MIN));
    // 2**64 - 1 does not fit qlonglong but fits qulonglong, so the result type is unsigned.
    QTest::newRow("uint 64 bits") << "2**64 - 1" << QVariant(~qulonglong(0));
    // 2**70 is beyond 64 bits and comes back as its decimal text.
    QTest::newRow("int huge") << "2**70" << QVariant(QString("1180591620717411303424"));
    QTest::newRow("float") << "1.25" << QVariant(1.25);
    QTest::newRow("str") << "'贴片'" << QVariant(QString("贴片"));
    // None becomes the text "None", also inside containers, as the list and dict rows show.
    QTest::newRow("None") << "None" << QVariant(QString("None"));
    QTest::newRow("list") << "[1, 'a', False, None]" << QVariant(QVariantList{1, "a", false, "None"});
    QTest::newRow("tuple") << "(2.5, (1,))" << QVariant(QVariantList{2.5, QVariantList{1}});
    // Dict keys become their Python str() text: 1 gives "1", (1, 2) gives "(1, 2)" and 2.5 gives
    // "2.5".
    QTest::newRow("dict keys") << "{1: 'a', 'k': [None], (1, 2): 3, 2.5: 0}"
                               << QVariant(QVariantMap{{"1", "a"}, {"k", QVariantList{"None"}}, {"(1, 2)", 3}, {"2.5", 0}});
    // bytes are not converted; the message names the Python type.
    QTest::newRow("bytes") << "b'x'" << QVariant(QString("RunPy unsupported type: (Python)bytes"));
    // A subclass of int is not taken as int, so the type check is exact.
    QTest::newRow("subclass") << "type('MyInt', (int,), {})(5)" << QVariant(QString("RunPy unsupported type: (Python)MyInt"));
    // An unsupported element inside a list is replaced by the message while the list itself still
    // converts.
    QTest::newRow("inside a list") << "[set()]" << QVariant(QVariantList{"RunPy unsupported type: (Python)set"});
    // The expected value is whatever the same call returns here, so this row only checks that
    // converting a list that contains itself returns and gives the same result twice.
    QTest::newRow("self-referencing") << "(lambda l: (l.append(l), l)[1])([])"
                                      << RunPy::callFunc("rpyfix.make", {"(lambda l: (l.append(l), l)[1])([])"});
}

void TestRunPy::fromPython()
{
    QFETCH(QString, expr);
    QFETCH(QVariant, value);
    const QVariant result = RunPy::callFunc("rpyfix.make", {expr});
    // same() instead of QCOMPARE, so a matching value of another type still fails; the message
    // shows both sides.
    QVERIFY2(same(result, value), qPrintable(describe(result) + " != " + describe(value)));
    // Converting the result must leave no Python error pending.
    QVERIFY(PyErr_Occurred() == nullptr);
}

void TestRunPy::failureTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // An unknown module gives findModuleText followed by the full name that was asked for.
    QTest::newRow("no module") << "nosuchmodule.f" << QString(RunPy::findModuleText) + "nosuchmodule.f";
    // broken.py failed to import at start, so its functions are reported as a missing module.
    QTest::newRow("broken module") << "broken.f" << QString(RunPy::findModuleText) + "broken.f";
    // An empty module part before the dot is also a module lookup failure.
    QTest::newRow("empty module") << ".f" << QString(RunPy::findModuleText) + ".f";
    QTest::newRow("no function") << "rpyfix.nothing" << QString(RunPy::findFunctionText) + "rpyfix.nothing";
    // A name without a dot, and the empty name, count as a missing function rather than a missing
    // module.
    QTest::newRow("no dot") << "rpyfix" << QString(RunPy::findFunctionText) + "rpyfix";
    QTest::newRow("empty") << "" << QString(RunPy::findFunctionText);
    // The attribute exists but is an int, which gives callFunctionText.
    QTest::newRow("not callable") << "rpyfix.not_callable" << QString(RunPy::callFunctionText) + "rpyfix.not_callable";
    // A function that raises gives executeText.
    QTest::newRow("raises") << "rpyfix.boom" << QString(RunPy::executeText) + "rpyfix.boom";
}

void TestRunPy::failureTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    LogCapture log;
    const QVariant result = RunPy::callFunc(name);
    QCOMPARE(result, QVariant(text));
    // Every one of these texts must be recognised by isFailure.
    QVERIFY(RunPy::isFailure(result));
    // The failure text is also logged, quoted as qDebug prints a QString.
    QVERIFY(log.lines().contains('"' + text + '"'));
    QVERIFY(PyErr_Occurred() == nullptr);
    // After any failure the interpreter still serves ordinary calls.
    QCOMPARE(RunPy::callFunc("rpyfix.echo", {1}), QVariant(QVariantList{1}));
}

void TestRunPy::raisingCallLogsTracebackKeepsStateAndImportsAgain()
{
    // The counter is read first because earlier slots may have called count any number of times.
    const int before = RunPy::callFunc("rpyfix.count").toInt();
    // Rewrites broken.py on disk; importing it by name later must load this version and give value
    // 3.
    write("broken.py", "value = 3\n");  // importable from now on
    LogCapture log;
    QVERIFY(RunPy::isFailure(RunPy::callFunc("rpyfix.boom")));
    const QString all = log.lines().join('\n');
    // The full Python traceback, not just the failure text, reaches the log.
    QVERIFY(all.contains("Traceback") && all.contains("RuntimeError: boom from the fixture"));
    // The count rose by exactly one, so the raising call did not restart the interpreter or reload
    // rpyfix.
    QCOMPARE(RunPy::callFunc("rpyfix.count"), QVariant(before + 1));  // no restart: state kept
    QCOMPARE(RunPy::callFunc("rpyfix.make", {"__import__('broken').value"}), QVariant(3));
    // isFailure does not flag ordinary strings such as "RunPy" or "ok", nor non-string values such
    // as 5.
    QVERIFY(!RunPy::isFailure(QVariant("RunPy")) && !RunPy::isFailure(QVariant(5)) && !RunPy::isFailure("ok"));
}

void TestRunPy::namesAndArguments()
{
    // Name parts after the second dot are ignored, so rpyfix.echo is called.
    QCOMPARE(RunPy::callFunc("rpyfix.echo.ignored", {"a"}), QVariant(QVariantList{"a"}));
    // No arguments: the empty tuple comes back as an empty list.
    QCOMPARE(RunPy::callFunc("rpyfix.echo"), QVariant(QVariantList{}));
    // An invalid QVariant argument is passed as an empty tuple, which echo returns nested in its
    // own tuple.
    QCOMPARE(RunPy::callFunc("rpyfix.echo", {QVariant()}), QVariant(QVariantList{QVariantList{}}));
    // describe returns one entry per argument.
    QCOMPARE(RunPy::callFunc("rpyfix.describe", {"save"}), QVariant(QVariantList{"str:'save'"}));
}

void TestRunPy::evalAndCallScript()
{
    // evalScript runs statements and returns true on success; the variable it defines is then
    // visible to callScript, so both share one namespace.
    QVERIFY(RunPy::evalScript("scripted = 40\nscripted += 2"));
    QCOMPARE(RunPy::callScript("scripted"), QVariant(42));
    LogCapture log;
    QVERIFY(!RunPy::evalScript("raise ValueError('v')"));
    // A failing script is logged together with its text.
    QVERIFY(log.lines().contains("\"evalScript failed! : raise ValueError('v')\""));
    // sys.exit raises SystemExit inside Python; evalScript reports it as a failure and the test
    // process goes on.
    QVERIFY(!RunPy::evalScript("import sys; sys.exit(3)"));  // never ends the program
    // A runtime error and a syntax error both give scriptExecuteText followed by the script text.
    QCOMPARE(RunPy::callScript("1/0"), QVariant(QString(RunPy::scriptExecuteText) + "1/0"));
    QCOMPARE(RunPy::callScript("1 +"), QVariant(QString(RunPy::scriptExecuteText) + "1 +"));
    QVERIFY(PyErr_Occurred() == nullptr);
    // Failed scripts leave earlier definitions in place.
    QCOMPARE(RunPy::callScript("scripted"), QVariant(42));
}

void TestRunPy::dbgInfoLoadsModulesAfresh()
{
    // Two calls make the counter at least 2, so a reset to 1 is visible.
    RunPy::callFunc("rpyfix.count");
    QVERIFY(RunPy::callFunc("rpyfix.count").toInt() >= 2);
    RunPy::dbgInfo();
    // After dbgInfo the module global starts again from 0, so the next count is 1.
    QCOMPARE(RunPy::callFunc("rpyfix.count"), QVariant(1));
}

void TestRunPy::images()
{
    // ARGB32 with varying alpha, so the round trip also checks transparency. Every channel stays
    // within 0..255: at most 200, 180 and 255, and alpha 100 to 220.
    QImage img(5, 4, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x * 50, y * 60, 255 - x * 20, 100 + y * 40));
    const QString text = RunPy::img2Str(img);
    // Only standard base64 characters, with at most two '=' at the end.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$")).match(text).hasMatch());
    QVERIFY(text.startsWith(QLatin1String("iVBORw0KGgo")));  // the PNG signature
    // Images whose PNG length leaves one and two bytes over three need "==" and "=" closings.
    QSet<int> paddings;
    // Widths grow until all three padding counts (0, 1 and 2) have appeared, or width 40 is
    // reached.
    for (int width = 1; width <= 40 && paddings.size() < 3; ++width) {
        QImage sample(width, 2, QImage::Format_RGB32);
        for (int x = 0; x < width; ++x)
            sample.setPixel(x, x % 2, qRgb(x * 37 % 256, 7, 90));
        // The PNG is encoded here as well; the size checks below hold only if img2Str's PNG has
        // this same length.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(sample.save(&buffer, "PNG"));
        const QString encoded = RunPy::img2Str(sample);
        // For 100 PNG bytes, 100 % 3 = 1, so (3 - 1) % 3 = 2 '=' characters; for 99 bytes, none.
        const int padding = (3 - png.size() % 3) % 3;
        // Base64 length is the byte count rounded up to a multiple of three, times 4/3; for
        // example 100 bytes give 136 characters.
        QCOMPARE(encoded.size(), (png.size() + 2) / 3 * 4);
        // The number of '=' anywhere equals the padding, so none appear inside the text.
        QCOMPARE(encoded.size() - QString(encoded).remove(QLatin1Char('=')).size(), padding);
        QCOMPARE(encoded.right(padding), QString(padding, QLatin1Char('=')));
        paddings.insert(padding);
    }
    // All three padding counts must have been hit, or the loop never tested both closings.
    QCOMPARE(paddings.size(), 3);
    // Decoding gives back equal pixels; the conversion is there because the decoded format may
    // differ from ARGB32.
    QCOMPARE(RunPy::str2Img(text).convertToFormat(QImage::Format_ARGB32), img);
    // Non-base64 text, an empty string, and valid base64 of something other than a PNG all give a
    // null image.
    QVERIFY(RunPy::str2Img("not an image").isNull());
    QVERIFY(RunPy::str2Img(QString()).isNull());
    QVERIFY(RunPy::str2Img(QString::fromLatin1(QByteArray("GIF89a").toBase64())).isNull());
}

void TestRunPy::pointResults()
{
    QPointF p;
    // toPointF takes the first two numbers of a list and ignores any elements after them.
    QVERIFY(RunPy::toPointF(RunPy::callFunc("rpyfix.make", {"[12.5, -3, 'extra']"}), &p));
    QCOMPARE(p, QPointF(12.5, -3));
    // Fewer than two elements fails, as does a string element, a bool (not taken as a number) or a
    // failure text.
    QVERIFY(!RunPy::toPointF(RunPy::callFunc("rpyfix.make", {"[1]"}), &p));
    QVERIFY(!RunPy::toPointF(RunPy::callFunc("rpyfix.make", {"['1', 2]"}), &p));
    QVERIFY(!RunPy::toPointF(RunPy::callFunc("rpyfix.make", {"[True, 2]"}), &p));
    QVERIFY(!RunPy::toPointF(RunPy::callFunc("rpyfix.boom"), &p));
}

void TestRunPy::invokableFromScript()
{
    // C++ ownership keeps the JS engine from deleting the shared runPySolo object when its JS
    // wrapper is collected.
    QQmlEngine::setObjectOwnership(RunPy::runPySolo, QQmlEngine::CppOwnership);
    QJSEngine engine;
    engine.globalObject().setProperty("runpy", engine.newQObject(RunPy::runPySolo));
    // A JS array and object are passed as arguments: true arrives as bool and [2] as the tuple
    // (2,).
    QJSValue result = engine.evaluate("runpy.callFunc('rpyfix.describe', [1, 'a', true, [2], {k: 1.5}])");
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toVariant().toList().at(1).toString(), QString("str:'a'"));
    QCOMPARE(result.toVariant().toList().at(2).toString(), QString("bool:True"));
    QCOMPARE(result.toVariant().toList().at(3).toString(), QString("tuple:(2,)"));
    // A call with no arguments yields an empty array on the JS side.
    QCOMPARE(engine.evaluate("runpy.callFunc('rpyfix.echo').length").toInt(), 0);
    QCOMPARE(engine.evaluate("runpy.isFailure(runpy.callFunc('rpyfix.boom'))").toBool(), true);
    QCOMPARE(engine.evaluate("runpy.evalScript('pass')").toBool(), true);
}

void TestRunPy::installedThreadModuleWritesTheLog()
{
    // Points the thread module's work directory at work (with a trailing slash) through Python's
    // os.environ, where the log is then looked for.
    QCOMPARE(RunPy::callFunc("rpyfix.setenv", {"DAVADI_WORK_DIR", work.path() + "/"}), QVariant("ok"));
    QCOMPARE(RunPy::callFunc("thread.start"), QVariant("ok"));
    for (int i = 0; i < 20; ++i)
        RunPy::callFunc("thread.message", {QVariantMap{{"opt", "log"}, {"context", QString("line %1").arg(i)}}});
    // stop returns "ok" even when called a second time.
    QCOMPARE(RunPy::callFunc("thread.stop"), QVariant("ok"));
    QCOMPARE(RunPy::callFunc("thread.stop"), QVariant("ok"));
    // Exactly one log file is written, under work's log directory.
    const QStringList logs = QDir(work.filePath("log")).entryList({"*.log"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QFile file(work.filePath("log/" + logs.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line per message; the last line shows that every message was written by the time stop
    // returned.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 20);
    QVERIFY(lines.last().endsWith(" line 19"));
}

// The program and the Python modules read a stored number alike (DbValue::toNumber and
// base.stored_number), a blank also where it reads as 0: a position the job import takes is one the
// Run takes, and the reverse.
void TestRunPy::storedNumbersReadAlike_data()
{
    QTest::addColumn<QVariant>("stored");
    // Texts with spaces, exponents, signs, blanks, words, special values, overflow, underscores,
    // non-ASCII digits, hex, a comma decimal, extra dots and trailing junk.
    for (const char* text : {"12.5", " 7 ", "1e1", "1E-2", ".5", "-3.", "+4", "-0", "", "  ", "abc", "nan", "NaN", "inf",
                             "-inf", "Infinity", "1e999", "1_0", "١٢", "0x10", "1,5", "1.5.2", "12abc", "e5", "."})
        QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QString::fromUtf8(text)))) << QVariant(QString::fromUtf8(text));
    // Non-text values stored directly: an integer, a real, NaN and negative infinity.
    QTest::newRow("whole") << QVariant(qlonglong(-90));
    QTest::newRow("real") << QVariant(2.5);
    QTest::newRow("real NaN") << QVariant(qQNaN());
    QTest::newRow("real infinity") << QVariant(-qInf());
}

void TestRunPy::storedNumbersReadAlike()
{
    QFETCH(QVariant, stored);
    // Each value is read twice: once with no value for a blank, and once with a blank read as 0.0.
    for (const std::optional<double> blank : {std::optional<double>(), std::optional<double>(0.0)}) {
        const std::optional<double> program = DbValue::toNumber(stored, blank);
        // base.stored_number gets the blank value as a second argument only when there is one.
        const QVariant modules = RunPy::callFunc("base.stored_number", blank ? QVariantList{stored, *blank} : QVariantList{stored});
        // When the program reads no number, the Python side must return None, which arrives as the
        // text "None".
        const QVariant expected = program ? QVariant(*program) : QVariant(QStringLiteral("None"));
        QVERIFY2(same(modules, expected), qPrintable(describe(modules) + " != " + describe(expected)));
    }
}

QTEST_GUILESS_MAIN(TestRunPy)
#include "test_runpy.moc"
