/*
 * Defines the lcCombo category that the composite motions log through.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcCombo, "davadi.combo")
