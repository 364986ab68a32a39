#pragma once
// Python's headers use the identifier "slots", which Qt defines as a macro; include them only
// through this file, and only from sources (never from a public header).
#pragma push_macro("slots")
#undef slots
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#pragma pop_macro("slots")
