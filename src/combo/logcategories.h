#pragma once
// The composite motions' logging category (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCombo)  // "davadi.combo"
