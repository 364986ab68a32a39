#pragma once
// The environment of a benchmark that runs the program's steps in-process: the install directory the
// build assembled and a work directory beside it, unless the caller named others, and no display.
#include <QByteArray>
#include <QtGlobal>

inline void useAssembledInstall(const char* appDir)
{
    if (qEnvironmentVariableIsEmpty("DAVADI_APP_DIR"))
        qputenv("DAVADI_APP_DIR", appDir);
    if (qEnvironmentVariableIsEmpty("DAVADI_WORK_DIR"))
        qputenv("DAVADI_WORK_DIR", QByteArray(appDir) + "../workdir/");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}
