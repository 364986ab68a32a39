#pragma once
// The logging category of the services (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcService)  // "davadi.service"
