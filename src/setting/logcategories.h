#pragma once
// The logging category of the settings machine (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSetting)  // "davadi.setting"
