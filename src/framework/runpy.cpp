/*
 * Embeds one Python interpreter for the process and calls into the modules installed beside the
 * program. Construction of the static runPySolo starts the interpreter and imports each module
 * file from moduleDir(). callFunc, evalScript and callScript convert arguments and results through
 * PyConvert. Every failure goes through fail(), which clears the Python error and returns a
 * failure text that isFailure() recognises. Names recorded in importedModules() let importAgain()
 * and dbgInfo() retry or reload those modules, and a stack of live QuietFailures objects, reached
 * through quietFailures(), turns logging into capture.
 */
#include "pyinclude.h"

#include "logcategories.h"
#include "runpy.h"

#include "paths.h"
#include "pyconvert.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {
// Owns one new reference.
class PyRef
{
public:
    // Takes over a new reference, or null, and releases it once on destruction; copying is deleted
    // so no second release can happen.
    explicit PyRef(PyObject* obj = nullptr) : m_obj(obj) {}
    ~PyRef() { Py_XDECREF(m_obj); }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyObject* get() const { return m_obj; }
    explicit operator bool() const { return m_obj != nullptr; }

private:
    PyObject* m_obj;
};

// Module names imported from the module directories so far, in import order, so that they can
// be imported again after a failure.
QStringList& importedModules()
{
    // A function-local static is built on first use, so it exists when the static runPySolo's
    // constructor first fills it during static initialisation.
    static QStringList names;
    return names;
}

// The pending Python exception with its traceback as text; the error state is cleared.
QString takeError()
{
    // An empty result means no error was pending, and callers test detail.isEmpty() for exactly
    // that.
    if (!PyErr_Occurred())
        return QString();
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    QString text;
    PyRef traceback(PyImport_ImportModule("traceback"));
    // format_exception returns a list of strings, one per printed traceback line, each ending in a
    // newline. If importing traceback or the call itself fails, lines is null and the fallback
    // uses str(value).
    PyRef lines(traceback ? PyObject_CallMethod(traceback.get(), "format_exception", "OOO", type,
                                                value ? value : Py_None, trace ? trace : Py_None)
                          : nullptr);
    if (lines && PyList_Check(lines.get())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i)
            text += QString::fromUtf8(PyUnicode_AsUTF8(PyList_GET_ITEM(lines.get(), i)));
    } else if (value) {
        // The failed formatting attempt left its own error pending, and it must be cleared before
        // PyObject_Str runs.
        PyErr_Clear();
        PyRef str(PyObject_Str(value));
        text = str ? QString::fromUtf8(PyUnicode_AsUTF8(str.get())) : QStringLiteral("(exception)");
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    // trimmed() drops the newline that ends the last traceback line.
    return text.trimmed();
}

// Points at the innermost live QuietFailures, or is null. The QuietFailures constructor and
// destructor push and pop through its outer field.
RunPy::QuietFailures*& quietFailures()
{
    static RunPy::QuietFailures* current = nullptr;
    return current;
}

// Logs a failure text (in the debug stream's quotes, as callers' logs expect) and the pending
// exception, if any, after the error has been cleared: logging may call into Python again.
QVariant fail(const QString& text)
{
    const QString detail = takeError();
    // With a QuietFailures alive, nothing is logged and the text plus traceback are stored there.
    // Either way the bare text is returned, so isFailure() still recognises it.
    if (RunPy::QuietFailures* quiet = quietFailures()) {
        quiet->text = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
        return text;
    }
    qCWarning(lcPython) << text;
    if (!detail.isEmpty())
        qCWarning(lcPython).noquote() << detail;
    return text;
}

// Imports every module taken from the module directories again: those imported are found in the
// module table, those that failed get another chance. The interpreter is never restarted.
void importAgain()
{
    // A module already in the module table is left as it is; only recorded names missing from the
    // table are imported again.
    for (const QString& name : importedModules()) {
        const QByteArray utf8 = name.toUtf8();
        PyRef module(PyImport_GetModule(PyRef(PyUnicode_FromString(utf8.constData())).get()));
        if (!module)
            PyRef(PyImport_ImportModule(utf8.constData()));
        // Errors of the retry are dropped here, so a module that still fails is reported by the
        // next call that uses it.
        PyErr_Clear();
    }
}

// Returns a new reference: the module from the table, or a fresh import when it is absent and no
// lookup error is pending. Null means an error is set, which callFunc reports through fail().
PyObject* moduleFromTable(const QByteArray& name)
{
    PyRef key(PyUnicode_FromStringAndSize(name.constData(), name.size()));
    PyObject* module = key ? PyImport_GetModule(key.get()) : nullptr;
    if (!module && !PyErr_Occurred())
        module = PyImport_ImportModule(name.constData());
    return module;
}

void appendSysPath(const QString& dir)
{
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyRef entry(PyUnicode_DecodeFSDefault(QFile::encodeName(dir).constData()));
    if (!path || !entry || !PyList_Check(path)) {
        PyErr_Clear();
        return;
    }
    // PySequence_Contains answers 0 when absent and -1 on error; appending only on 0 keeps
    // repeated loadModules calls from adding the directory twice.
    if (PySequence_Contains(path, entry.get()) == 0)
        PyList_Append(path, entry.get());
    PyErr_Clear();
}

void startInterpreter()
{
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The program owns signals and its own settings: no handlers, no PYTHON* variables of a shell,
    // no user site. The interpreter takes its prefix from Debian's executable, never from PATH.
    config.install_signal_handlers = 0;
    config.use_environment = 0;
    config.user_site_directory = 0;
    // With parsing off, the argv below becomes sys.argv as given, with no option handling.
    config.parse_argv = 0;
    char* argv[] = {const_cast<char*>("python.py")};
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, DAVADI_PYTHON_EXECUTABLE);
    if (!PyStatus_Exception(status))
        status = PyConfig_SetBytesArgv(&config, 1, argv);
    if (!PyStatus_Exception(status))
        status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    // Each step runs only after the previous one succeeded, and the config is cleared either way;
    // qFatal ends the process, so no call ever runs without an interpreter.
    if (PyStatus_Exception(status) || !Py_IsInitialized())
        qFatal("Python engine: the interpreter did not start (%s)", status.err_msg ? status.err_msg : "");
}
}

// Built during static initialisation, so the interpreter runs and the module directory is imported
// before main starts. The destructor is private.
RunPy* const RunPy::runPySolo = new RunPy();

RunPy::RunPy()
{
    startInterpreter();
    qCDebug(lcPython) << "\r\n";
    qCDebug(lcPython).noquote() << "Python engine path:" << moduleDir();
    loadModules(moduleDir());
    qCDebug(lcPython) << "All modules(*.py) loaded!\r\n";
}

QString RunPy::moduleDir()
{
    return Paths::appDir() + QStringLiteral("python/");
}

QStringList RunPy::loadModules(const QString& dir, bool quiet)
{
    appendSysPath(dir);
    QStringList failed;
    // The "*.py*" pattern matches compiled files as well, sorted case-insensitively. "a.py" and
    // "a.pyc" both give the name "a", and the second import simply finds the module already
    // loaded.
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.py*")}, QDir::Files,
                                                        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // The text before the first dot becomes the module name, so "util.v2.py" is imported as
        // "util".
        const QString name = file.fileName().section(QLatin1Char('.'), 0, 0);
        PyRef module(PyImport_ImportModule(name.toUtf8().constData()));
        // The error is taken even when quiet, so the next import never starts with an exception
        // pending.
        const QString detail = takeError();
        // Names are recorded even when their import fails, which is what lets importAgain() retry
        // them later.
        if (!importedModules().contains(name))
            importedModules().append(name);
        if (!module)
            failed.append(file.fileName());
        if (quiet)
            continue;
        if (module)
            qCDebug(lcPython) << QStringLiteral("Import module[%1] success!").arg(file.fileName());
        else
            qCWarning(lcPython) << QStringLiteral("Import module[%1] failed!").arg(file.fileName());
        if (!detail.isEmpty())
            qCWarning(lcPython).noquote() << detail;
    }
    return failed;
}

QVariant RunPy::callFunc(const QString& module_func, const QVariantList& args)
{
    // Only the first two parts are used: "calc.add" calls add in module calc, and "a.b.c" looks up
    // attribute b of module a.
    const QStringList parts = module_func.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return fail(findFunctionText + module_func);
    PyRef module(moduleFromTable(parts.at(0).toUtf8()));
    if (!module)
        return fail(findModuleText + module_func);
    PyRef func(PyObject_GetAttrString(module.get(), parts.at(1).toUtf8().constData()));
    if (!func)
        return fail(findFunctionText + module_func);
    if (!PyCallable_Check(func.get()))
        return fail(callFunctionText + module_func);
    PyRef tuple(PyConvert::toPython(args));
    PyRef result(PyObject_Call(func.get(), tuple.get(), nullptr));
    // fail() runs before importAgain() because it must see the pending exception. The retry can
    // then recover modules whose earlier import failed.
    if (!result) {
        const QVariant text = fail(executeText + module_func);
        importAgain();
        return text;
    }
    // A result PyConvert cannot map comes back as an unsupportedText string, which isFailure()
    // treats as a failure.
    return PyConvert::fromPython(result.get());
}

bool RunPy::evalScript(const QString& py)
{
    // PyImport_AddModule gives a borrowed reference, so it is not wrapped in PyRef.
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (!main) {
        fail(QStringLiteral("%1 failed! : %2").arg(QStringLiteral("evalScript"), py));
        return false;
    }
    PyObject* dict = PyModule_GetDict(main);
    // Globals and locals are the same __main__ dict, so names defined here stay visible to later
    // evalScript and callScript calls. Only success is reported, not the value.
    PyRef result(PyRun_String(py.toUtf8().constData(), Py_file_input, dict, dict));
    if (!result) {
        fail(QStringLiteral("%1 failed! : %2").arg(QStringLiteral("evalScript"), py));
        return false;
    }
    return true;
}

QVariant RunPy::callScript(const QString& py)
{
    PyRef main(PyImport_ImportModule("__main__"));
    if (!main)
        return fail(QString::fromLatin1(scriptModuleText));
    PyObject* dict = PyModule_GetDict(main.get());
    // Py_eval_input accepts one expression: "1+2" returns 3, while a statement such as "x = 1"
    // raises SyntaxError and is reported as a failure.
    PyRef result(PyRun_String(py.toUtf8().constData(), Py_eval_input, dict, dict));
    if (!result) {
        const QVariant text = fail(scriptExecuteText + py);
        importAgain();
        return text;
    }
    return PyConvert::fromPython(result.get());
}

void RunPy::dbgInfo()
{
    // Each recorded module is reloaded when it is in the table and imported otherwise; the results
    // are discarded and every error is cleared.
    for (const QString& name : importedModules()) {
        const QByteArray utf8 = name.toUtf8();
        PyRef module(PyImport_GetModule(PyRef(PyUnicode_FromString(utf8.constData())).get()));
        PyRef fresh(module ? PyImport_ReloadModule(module.get()) : PyImport_ImportModule(utf8.constData()));
        PyErr_Clear();
    }
}

// Saving the current pointer and restoring it in the destructor makes the objects a stack, so they
// must be destroyed in reverse order of creation, as scoped objects are.
RunPy::QuietFailures::QuietFailures() : outer(quietFailures())
{
    quietFailures() = this;
}

RunPy::QuietFailures::~QuietFailures()
{
    quietFailures() = outer;
}

QString RunPy::img2Str(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image fails to save and leaves bytes empty, so the result is an empty string.
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QImage RunPy::str2Img(const QString& b64)
{
    QImage img;
    // Text that is not base64-encoded PNG leaves a null image.
    img.loadFromData(QByteArray::fromBase64(b64.toLatin1()), "PNG");
    return img;
}

bool RunPy::isFailure(const QVariant& result)
{
    if (result.userType() != QMetaType::QString)
        return false;
    const QString text = result.toString();
    // Every failure text starts with "RunPy::" except unsupportedText, which starts with "RunPy "
    // and a space, hence the second test.
    return text.startsWith(QLatin1String("RunPy::")) || text.startsWith(QLatin1String(unsupportedText));
}

bool RunPy::toPointF(const QVariant& result, QPointF* point)
{
    // Elements after the first two are ignored, a bool is not a number, and a null point lets a
    // caller only test the shape.
    if (result.userType() != QMetaType::QVariantList)
        return false;
    const QVariantList list = result.toList();
    const auto isNumber = [](const QVariant& v) {
        const int t = v.userType();
        return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
               || t == QMetaType::ULongLong || t == QMetaType::Double;
    };
    if (list.size() < 2 || !isNumber(list.at(0)) || !isNumber(list.at(1)))
        return false;
    if (point)
        *point = QPointF(list.at(0).toDouble(), list.at(1).toDouble());
    return true;
}
