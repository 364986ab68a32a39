/*
 * Defines, once for the library, the logging categories that logcategories.h declares.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcFramework, "davadi.framework")
Q_LOGGING_CATEGORY(lcData, "davadi.framework.data")
Q_LOGGING_CATEGORY(lcPython, "davadi.framework.python")
Q_LOGGING_CATEGORY(lcVision, "davadi.framework.vision")
