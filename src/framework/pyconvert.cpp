/*
 * Converts values between QVariant and Python objects in both directions, recursing through maps,
 * lists, dicts and tuples with a depth counter that starts at 0. Towards Python, maps become
 * dicts, lists become tuples and scalar types become their Python counterparts; anything else
 * becomes the logged unsupported-type text. From Python, only exact built-in types are recognised,
 * so instances of subclasses are reported as unsupported. Allocation and decoding failures are
 * mostly cleared and replaced by empty values instead of being passed on.
 */
#include "pyconvert.h"
#include "logcategories.h"
#include "runpy.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <cstring>
#include <limits>

namespace {
// Self-referencing containers exist in Python; conversion stops here instead of recursing for ever.
constexpr int maxDepth = 100;

// Returns the text so the caller can put it where the value would have been.
QString unsupported(const QString& typeName)
{
    const QString text = QLatin1String(RunPy::unsupportedText) + typeName;
    qCWarning(lcPython) << text;
    return text;
}

PyObject* fromUtf8(const char* data, Py_ssize_t size)
{
    // "replace" turns invalid UTF-8 into replacement characters instead of failing.
    return PyUnicode_DecodeUTF8(data, size, "replace");
}

PyObject* toPy(const QVariant& value, int depth);

PyObject* mapToDict(const QVariantMap& map, int depth)
{
    PyObject* dict = PyDict_New();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        PyObject* item = toPy(it.value(), depth + 1);
        PyObject* pyKey = fromUtf8(key.constData(), key.size());
        // A key that cannot be made is skipped, and its converted value is still released.
        if (pyKey)
            PyDict_SetItem(dict, pyKey, item);
        Py_XDECREF(pyKey);
        Py_DECREF(item);
    }
    return dict;
}

PyObject* listToTuple(const QVariantList& list, int depth)
{
    PyObject* tuple = PyTuple_New(list.size());
    // toPy never returns null, so every slot of the tuple is filled.
    for (int i = 0; i < list.size(); ++i)
        PyTuple_SET_ITEM(tuple, i, toPy(list.at(i), depth + 1));  // steals the reference
    return tuple;
}

PyObject* leafToPy(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        // An invalid QVariant becomes an empty tuple.
        return PyTuple_New(0);
    case QMetaType::Bool:
        return PyBool_FromLong(value.toBool());
    case QMetaType::Int:
        return PyLong_FromLong(value.toInt());
    case QMetaType::UInt:
        return PyLong_FromUnsignedLong(value.toUInt());
    case QMetaType::LongLong:
        return PyLong_FromLongLong(value.toLongLong());
    case QMetaType::ULongLong:
        return PyLong_FromUnsignedLongLong(value.toULongLong());
    case QMetaType::Double:
        return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return fromUtf8(utf8.constData(), utf8.size());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // The text ends at the first zero byte, so bytes "ab", zero, "cd" arrive as "ab".
        return fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), uint(bytes.size())));
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return Py_BuildValue("(ii)", p.x(), p.y());
    }
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        return Py_BuildValue("(dd)", p.x(), p.y());
    }
    case QMetaType::QImage: {
        // Images travel as the text img2Str makes of them.
        const QByteArray b64 = RunPy::img2Str(value.value<QImage>()).toLatin1();
        return fromUtf8(b64.constData(), b64.size());
    }
    default: {
        const QByteArray text = unsupported(QString::fromLatin1(value.typeName())).toUtf8();
        return fromUtf8(text.constData(), text.size());
    }
    }
}

PyObject* toPy(const QVariant& value, int depth)
{
    PyObject* obj = nullptr;
    // A value reached at depth 101 or more, such as the contents of a map nested 101 levels deep,
    // becomes an empty tuple.
    if (depth > maxDepth)
        obj = PyTuple_New(0);
    else if (value.userType() == QMetaType::QVariantMap)
        obj = mapToDict(value.toMap(), depth);
    else if (value.userType() == QMetaType::QVariantList)
        obj = listToTuple(value.toList(), depth);
    else
        obj = leafToPy(value);
    if (!obj) {  // only on exhausted memory; the call then goes on with an empty value
        PyErr_Clear();
        obj = PyTuple_New(0);
    }
    return obj;
}

QString typeNameOf(PyObject* obj)
{
    const char* full = Py_TYPE(obj)->tp_name;
    // Drops the module prefix: "collections.OrderedDict" becomes "OrderedDict".
    const char* dot = std::strrchr(full, '.');
    return QString::fromUtf8(dot ? dot + 1 : full);
}

QString strOf(PyObject* obj)
{
    Py_ssize_t size = 0;
    // The size is passed so embedded zero characters are kept.
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size))
        return QString::fromUtf8(utf8, int(size));
    PyErr_Clear();  // lone surrogates: carried with replacement characters
    PyObject* bytes = PyUnicode_AsEncodedString(obj, "utf-8", "replace");
    if (!bytes) {
        PyErr_Clear();
        return QString();
    }
    const QString text = QString::fromUtf8(PyBytes_AS_STRING(bytes), int(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return text;
}

QString textOf(PyObject* obj)
{
    // str() of the object; it may run the object's __str__ and fail, which gives an empty text.
    PyObject* str = PyObject_Str(obj);
    if (!str) {
        PyErr_Clear();
        return QString();
    }
    const QString text = strOf(str);
    Py_DECREF(str);
    return text;
}

// A Python int keeps its value: 32 bits when it fits, else 64 bits, else its decimal text.
QVariant intOf(PyObject* obj)
{
    // Examples: 5 gives an int, 2**40 a qlonglong, 2**63 a qulonglong, and 2**64 or -2**63-1 its
    // decimal text.
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow == 0) {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return int(value);
        return qlonglong(value);
    }
    if (overflow > 0) {
        const unsigned long long u = PyLong_AsUnsignedLongLong(obj);
        if (!PyErr_Occurred())
            return qulonglong(u);
        PyErr_Clear();
    }
    return textOf(obj);
}

QVariant fromPy(PyObject* obj, int depth);

// Converting an element may run Python code (a key's __str__), so the size is read on every step
// and each element is held while it is converted.
QVariant sequenceOf(PyObject* obj, int depth)
{
    QVariantList list;
    // The reserved size is only a hint; the loop reads the live size.
    list.reserve(int(PySequence_Fast_GET_SIZE(obj)));
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(obj); ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(obj, i);
        Py_INCREF(item);
        list.append(fromPy(item, depth + 1));
        Py_DECREF(item);
    }
    return list;
}

QVariant dictOf(PyObject* obj, int depth)
{
    QVariantMap map;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    PyObject* snapshot = PyDict_Items(obj);  // a key's __str__ could change the dict under PyDict_Next
    // If the snapshot cannot be made, the dict arrives empty.
    if (!snapshot) {
        PyErr_Clear();
        return map;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(snapshot); ++i) {
        PyObject* pair = PyList_GET_ITEM(snapshot, i);
        key = PyTuple_GET_ITEM(pair, 0);
        value = PyTuple_GET_ITEM(pair, 1);
        // Keys that are not exact str go through str(), so {1: "a", "1": "b"} keeps a single "1"
        // entry, the one later in the dict's order.
        map.insert(PyUnicode_CheckExact(key) ? strOf(key) : textOf(key), fromPy(value, depth + 1));
    }
    Py_DECREF(snapshot);
    return map;
}

QVariant fromPy(PyObject* obj, int depth)
{
    PyTypeObject* type = Py_TYPE(obj);
    // Checked first, so an over-deep value is reported without converting anything below it.
    if (depth > maxDepth)
        return unsupported(QStringLiteral("(Python)") + typeNameOf(obj));
    // Exact type tests, so a subclass of int, str, list or dict falls through to the unsupported
    // text.
    if (type == &PyLong_Type)
        return intOf(obj);
    if (type == &PyFloat_Type)
        return PyFloat_AS_DOUBLE(obj);
    if (type == &PyBool_Type)
        return obj == Py_True;
    if (type == &PyUnicode_Type)
        return strOf(obj);
    // None arrives as the text "None", not as an invalid QVariant.
    if (obj == Py_None)
        return QStringLiteral("None");
    // Tuples and lists both become a QVariantList, so the difference between them is lost.
    if (type == &PyTuple_Type || type == &PyList_Type)
        return sequenceOf(obj, depth);
    if (type == &PyDict_Type)
        return dictOf(obj, depth);
    return unsupported(QStringLiteral("(Python)") + typeNameOf(obj));
}
}

PyObject* PyConvert::toPython(const QVariant& value)
{
    return toPy(value, 0);
}

QVariant PyConvert::fromPython(PyObject* obj)
{
    return fromPy(obj, 0);
}
