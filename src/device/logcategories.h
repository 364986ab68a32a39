#pragma once
// The device layer's logging categories (the pattern: src/framework/logcategories.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)  // "davadi.device": node actions, command turns, node firmware
Q_DECLARE_LOGGING_CATEGORY(lcSocket)  // "davadi.device.socket": the bridge connection and frame exchange
Q_DECLARE_LOGGING_CATEGORY(lcCamera)  // "davadi.device.camera": cameras and live video
