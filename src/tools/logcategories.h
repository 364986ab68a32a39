#pragma once
// The logging category of the test-tools machine (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTools)  // "davadi.tools"
