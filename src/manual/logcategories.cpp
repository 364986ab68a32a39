/*
 * Defines the lcManual logging category declared in the header.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcManual, "davadi.manual")
