/*
 * Defines the settings machine's logging category.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcSetting, "davadi.setting")
