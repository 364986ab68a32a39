/*
 * Runs the platform camera's recognition procedure on a frame and turns its outputs into a Chip.
 * It also publishes a procedure's output picture, saves frames to the work directory and opens the
 * tips dialog. recognise builds its inputs with roiParams, and the Chip it returns carries the
 * picture that publish takes.
 */
#include "toolsvision.h"

#include "dcamalign.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "paths.h"
#include "runhal.h"

#include <QDateTime>

namespace ToolsVision {

bool plainAlgorithm(const QString& name)
{
    // The alignment's own rule: a name that is no plain identifier gets its fallback procedure.
    return DcamAlign::procedureFor(name, true) == QStringLiteral("dcam_chip_") + name;
}

QVariantMap roiParams(const QImage& frame)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo.get();
    return {{QStringLiteral("ImgIn"), QVariant::fromValue<HObject>(RunHal::toHimage(frame))},
            {QStringLiteral("ImgOut"), QString(QLatin1String(""))},
            {QStringLiteral("RoiX"), db->dcamROIxGet()},
            {QStringLiteral("RoiY"), db->dcamROIyGet()},
            {QStringLiteral("Radius"), db->dcamROIradiusGet()}};
}

Chip recognise(const QString& procedure, const QImage& frame)
{
    QVariantMap p = roiParams(frame);
    // Every output starts at 0, so the map passed holds all 13 parameters: the five of roiParams
    // plus these eight.
    for (const char* key : {"Ref", "Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
        p.insert(QLatin1String(key), 0);
    const bool ran = RunHal::callProc(procedure, p);
    qCDebug(lcTools).noquote() << QStringLiteral("%1 -> %2").arg(procedure).arg(ran ? 1 : 0);
    Chip c;
    // An unmeasured Chip keeps its defaults: measured false, position and sizes 0, and no picture.
    if (!ran || RunHal::tupleInt(p.value(QStringLiteral("Result"))) == 0)
        return c;
    c.measured = true;
    c.mid = QPointF(RunHal::tupleReal(p.value(QStringLiteral("MidX"))), RunHal::tupleReal(p.value(QStringLiteral("MidY"))));
    c.hsize = RunHal::tupleReal(p.value(QStringLiteral("Hsize")));
    c.vsize = RunHal::tupleReal(p.value(QStringLiteral("Vsize")));
    c.rotation = RunHal::tupleReal(p.value(QStringLiteral("Rotation")));
    c.picture = p.value(QStringLiteral("ImgOut"));
    return c;
}

bool publish(const QString& chl, const QVariant& picture)
{
    // Only an HObject can be converted. The empty text that roiParams puts in "ImgOut" is refused
    // here when the procedure left it unchanged.
    if (picture.userType() != qMetaTypeId<HObject>())
        return false;
    ImgEvent::imgEventSolo->enqueue(chl, RunHal::toQimage(HImage(picture.value<HObject>())));
    return true;
}

QString keep(const QString& prefix, const QImage& frame)
{
    // The work directory is joined to the prefix with no separator added here, and the stamp
    // counts whole seconds.
    const QString path = Paths::workDir() + prefix
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) + QStringLiteral(".png");
    if (frame.save(path, "PNG"))
        return path;
    qCWarning(lcTools).noquote() << QStringLiteral("the picture %1 could not be saved").arg(path);
    return QString();
}

void tips(const QString& content)
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")}, {QStringLiteral("content"), content}});
}

}
