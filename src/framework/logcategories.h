#pragma once
// The framework's logging categories, one per concern. Every layer declares its own in its folder's
// logcategories.h and defines them once in its library; all are on at every level by default, and the
// program's message handler writes every line whatever its category. Failures log at warning level.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFramework)  // "davadi.framework": step traces
Q_DECLARE_LOGGING_CATEGORY(lcData)       // "davadi.framework.data": databases, table models, job mirror
Q_DECLARE_LOGGING_CATEGORY(lcPython)     // "davadi.framework.python": the embedded interpreter
Q_DECLARE_LOGGING_CATEGORY(lcVision)     // "davadi.framework.vision": the image procedures
