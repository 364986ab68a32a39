/*
 * Defines the start-up machine's logging category under the name "davadi.boot".
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcBoot, "davadi.boot")
