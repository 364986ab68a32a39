/*
 * Defines the logging category behind the edit services' warnings.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcEdit, "davadi.edit")
