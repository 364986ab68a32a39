#pragma once
#include <QString>

// Where the program finds its files and its machine. Each reads its environment variable first.
namespace Paths {
QString appDir();      // DAVADI_APP_DIR, the install directory, always ending in "/"
QString workDir();     // DAVADI_WORK_DIR, job files and pictures, always ending in "/"
QString bridgeHost();  // DAVADI_BRIDGE_HOST
quint16 bridgePort();  // DAVADI_BRIDGE_PORT
QString localIp();     // DAVADI_LOCAL_IP; empty when unset (the connection is not bound)
}
