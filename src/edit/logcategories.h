#pragma once
// The logging category of the job editor (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEdit)  // "davadi.edit"
