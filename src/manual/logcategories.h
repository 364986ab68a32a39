#pragma once
// The logging category of the manual machine (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcManual)  // "davadi.manual"
