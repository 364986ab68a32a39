/*
 * Defines the program's logging category "davadi.app", declared in logcategories.h.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "davadi.app")
