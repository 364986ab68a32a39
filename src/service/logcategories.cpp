/*
 * Defines the services' logging category, "davadi.service".
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcService, "davadi.service")
