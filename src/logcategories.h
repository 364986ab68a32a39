#pragma once
// The program's own logging category: start-up, quit and the install check (the pattern:
// src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)  // "davadi.app"
