#pragma once
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

// The embedded Python interpreter and the door to the installed Python modules.
// The interpreter lives from static initialisation to the end of the process; only the GUI
// thread calls in, and every call runs to completion there. A failing call never throws: it logs
// and returns one of the failure texts below, which callers compare.
class RunPy : public QObject
{
    Q_OBJECT
public:
    static RunPy* const runPySolo;

    // Calls "module.function" with the list as positional arguments.
    Q_INVOKABLE static QVariant callFunc(const QString& module_func, const QVariantList& args = QVariantList());
    // Runs statements in __main__; false (and a log line) on an uncaught exception.
    Q_INVOKABLE static bool evalScript(const QString& py);
    // Evaluates one expression in __main__.
    Q_INVOKABLE static QVariant callScript(const QString& py);
    // Soft restart: every installed module is loaded afresh (module state is lost).
    Q_INVOKABLE static void dbgInfo();
    Q_INVOKABLE static QString img2Str(const QImage& img);
    Q_INVOKABLE static QImage str2Img(const QString& b64);

    // True for a failure text of the engine (also a result that could not be converted), so a
    // caller never takes one for a path, a number or a name.
    Q_INVOKABLE static bool isFailure(const QVariant& result);
    // A result that is a list whose first two elements are numbers, as a point.
    static bool toPointF(const QVariant& result, QPointF* point);

    // The directory of the installed modules: the install directory's "python/".
    static QString moduleDir();
    // Appends a directory to sys.path and imports its "*.py*" files in name order, logging each
    // import; returns the file names whose import failed. Start-up uses it for moduleDir().
    static QStringList loadModules(const QString& dir, bool quiet = false);

    // While one lives, a failing call keeps its failure text and traceback here instead of logging
    // them: the log writer's own calls, whose failure cannot be logged through the writer.
    class QuietFailures
    {
    public:
        QuietFailures();
        ~QuietFailures();
        QuietFailures(const QuietFailures&) = delete;
        QuietFailures& operator=(const QuietFailures&) = delete;
        QString text;  // the last failure with its traceback, empty when none
    private:
        QuietFailures* outer;
    };

    // The failure texts; a failing call answers one of them (followed by the name or script).
    static constexpr const char findModuleText[] = "RunPy::callFunc cann't find module: ";
    static constexpr const char findFunctionText[] = "RunPy::callFunc cann't find function: ";
    static constexpr const char callFunctionText[] = "RunPy::callFunc cann't call function: ";
    static constexpr const char executeText[] = "RunPy::callFunc failed to execute function: ";
    static constexpr const char scriptModuleText[] = "RunPy::callScript cann't find module: __main__";
    static constexpr const char scriptExecuteText[] = "RunPy::callScript failed to execute: ";
    static constexpr const char unsupportedText[] = "RunPy unsupported type: ";

private:
    RunPy();
    ~RunPy() override = default;
};
