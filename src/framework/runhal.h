#pragma once
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "vision/engine.h"
#include "vision/image.h"
#include "vision/tuple.h"

// The program's names for the vision engine's value types. Maps of procedure parameters carry
// them in QVariants under the type names "HObject" and "HTuple".
using HObject = vision::Object;
using HImage = vision::Image;
using HTuple = vision::Tuple;
Q_DECLARE_METATYPE(HObject)
Q_DECLARE_METATYPE(HTuple)

// The only door to the image procedures. It sets the engine up once (when runHalSolo is made,
// before main), makes the install directory its procedure directory and runs procedures by
// name with one map of named parameters. Everything runs on the GUI thread and blocks it.
class RunHal : public QObject
{
    Q_OBJECT
public:
    static const RunHal* runHalSolo;
    // Diagnostic windows of show(); empty until first used.
    static HTuple w[8];

    // Runs the procedure. Inputs come from the map under the procedure's parameter names
    // (converted as in the table in runhal.cpp); after the run every output is stored under its
    // name as "HObject" or "HTuple". A failure is logged and gives false: outputs stored before
    // it stay, the others keep what the caller put in; nothing is thrown.
    Q_INVOKABLE static bool callProc(const QString& name, QVariantMap& params);
    // A byte image of one or three channels as a Grayscale8 or RGB888 image; any other image gives
    // a null image (other channel counts with a log line). The image may share the engine's pixels
    // read-only: writing to it makes it a copy of its own first.
    Q_INVOKABLE static QImage toQimage(const HImage& image);
    // Any non-null image as a three-channel byte image (red, green, blue); a null image gives an
    // empty one.
    static HImage toHimage(const QImage& image);

    static void loadExtLib(const QString& dir);
    static void initEngine();
    Q_INVOKABLE static void show(const HObject& object, int window = 0);

    // Diagnostics; nothing in the program calls them.
    static void queryParam(const QString& name);
    static void dbgSystemInfo(const QString& name = QStringLiteral("temporary_mem_cache"));
    static void dbgEnginExtProc(int level = 0);
    static void dbgEngineAttribute(const QString& name);

    // The engine behind all of the above (attributes, procedure path, windows).
    static vision::Engine& engine();

    // The first element of a control output held in a parameter map, or `fallback` when the
    // entry holds no tuple (for instance the empty text a caller put in before a failed call).
    static double tupleReal(const QVariant& value, double fallback = 0.0);
    static int tupleInt(const QVariant& value, int fallback = 0);

private:
    RunHal();
};
