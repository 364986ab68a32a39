#pragma once
// A long suite split over several CTest entries, each within its own time limit: the executable is
// registered once per shard (davadi_add_qtest's SHARDS) and run as `suite -shard K/N`, which runs
// the test functions whose place among the class's test functions (declaration order, from 1) is K
// modulo N, every other argument going to QtTest as usual. Without -shard every function runs. A
// function added to the class lands in one shard by its place, so no case is left out of every entry.
//     DAVADI_SHARDED_TEST_MAIN(TestWorkRun)    // in place of QTEST_MAIN

#include <QMetaMethod>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define DAVADI_SHARD_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define DAVADI_SHARD_APPLICATION QGuiApplication
#else
#define DAVADI_SHARD_APPLICATION QCoreApplication
#endif

namespace testkit {

// The class's test functions in declaration order, as QtTest tells them from its other slots.
inline QStringList testFunctions(const QMetaObject& meta)
{
    static const QStringList special{QStringLiteral("initTestCase"), QStringLiteral("initTestCase_data"),
                                     QStringLiteral("cleanupTestCase"), QStringLiteral("init"),
                                     QStringLiteral("cleanup")};
    QStringList out;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Private || m.parameterCount() != 0
            || m.returnType() != QMetaType::Void)
            continue;
        const QString name = QString::fromLatin1(m.name());
        if (!name.endsWith(QLatin1String("_data")) && !special.contains(name))
            out << name;
    }
    return out;
}

// QtTest's arguments for `arguments` (the program's): "-shard K/N" replaced by the shard's
// functions. Empty, with `error` set, for a shard that is malformed or holds no function.
inline QStringList shardArguments(const QStringList& arguments, const QMetaObject& meta, QString* error)
{
    const int at = arguments.indexOf(QStringLiteral("-shard"));
    if (at < 0)
        return arguments;
    const QRegularExpressionMatch spec =
        QRegularExpression(QStringLiteral("^(\\d+)/(\\d+)$")).match(arguments.value(at + 1));
    const int k = spec.captured(1).toInt(), n = spec.captured(2).toInt();
    if (!spec.hasMatch() || n < 1 || k < 1 || k > n) {
        *error = QStringLiteral("-shard takes K/N with 1 <= K <= N, not \"%1\"").arg(arguments.value(at + 1));
        return {};
    }
    QStringList out = arguments;
    out.erase(out.begin() + at, out.begin() + at + 2);
    const QStringList functions = testFunctions(meta);
    int taken = 0;
    for (int i = k - 1; i < functions.size(); i += n, ++taken)
        out << functions.at(i);
    if (taken == 0) {
        *error = QStringLiteral("shard %1/%2 holds none of the %3 test functions").arg(k).arg(n).arg(functions.size());
        return {};
    }
    return out;
}

} // namespace testkit

#define DAVADI_SHARDED_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        DAVADI_SHARD_APPLICATION app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                           \
        TestObject tc;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                         \
        QString error;                                                                                     \
        const QStringList arguments = testkit::shardArguments(app.arguments(), *tc.metaObject(), &error);   \
        if (arguments.isEmpty()) {                                                                         \
            qCritical("%s", qPrintable(error));                                                            \
            return 1;                                                                                      \
        }                                                                                                  \
        return QTest::qExec(&tc, arguments);                                                               \
    }
