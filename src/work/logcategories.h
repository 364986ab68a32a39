#pragma once
// The logging category of the production run (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWork)  // "davadi.work"
