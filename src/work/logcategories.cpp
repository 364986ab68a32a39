/*
 * Defines the production run's logging category lcWork.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcWork, "davadi.work")
