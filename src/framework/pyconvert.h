#pragma once
#include "pyinclude.h"
#include <QVariant>

// The value rules between the program and Python. Both directions log what they cannot carry and
// put the "RunPy unsupported type" text in its place. The caller holds the interpreter.
namespace PyConvert {
PyObject* toPython(const QVariant& value);  // a new reference, never null
QVariant fromPython(PyObject* obj);
}
