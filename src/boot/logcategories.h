#pragma once
// The start-up machine's logging category (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBoot)  // "davadi.boot"
