/*
 * Defines lcTools, so tool log lines can be filtered under "davadi.tools".
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcTools, "davadi.tools")
