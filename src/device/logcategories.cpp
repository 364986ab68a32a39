/*
 * Defines the three device logging categories that the header declares.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcDevice, "davadi.device")
Q_LOGGING_CATEGORY(lcSocket, "davadi.device.socket")
Q_LOGGING_CATEGORY(lcCamera, "davadi.device.camera")
