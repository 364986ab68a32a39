/*
 * Builds three parallel branches: two camera-scale measurements and a platform-camera algorithm
 * test. Each is a loop of wait, one VideoFrame, then wait, made by branch(). A request ends a
 * branch's wait, and the frame's summary then calls measureScale or testAlgorithm with the grabbed
 * image. measureScale keeps the frame, runs the scale procedure and shows 200 / Scale in the tips.
 * testAlgorithm either draws the search region or recognises a part and writes its angle, size and
 * center into toolsEvent.
 */
#include "toolscamera.h"

#include "eventobjects.h"
#include "logcategories.h"
#include "runhal.h"
#include "toolsupport.h"
#include "toolsvision.h"

#include <cmath>

namespace {
const QString Dcam = QStringLiteral("Dcam");
const QString DcamPreview = QStringLiteral("DcamPreview");
}

ToolsCamera::ToolsCamera(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      ucamScale(branch(QStringLiteral("Ucam"), QStringLiteral("UcamPreview"))),
      dcamScale(branch(Dcam, DcamPreview)),
      algorithmTest(branch(Dcam, DcamPreview))
{
    // Each Scale pairs a procedure with the file prefix of the kept frame and the tips text. The
    // summaries capture copies, so they stay valid after the constructor returns.
    const Scale ucam{QStringLiteral("ucam_pix_scale"), QStringLiteral("ucam-scale"), tr("上相机比例系数: %1")};
    const Scale dcam{QStringLiteral("dcam_pix_scale"), QStringLiteral("dcam-scale"), tr("下相机比例系数: %1")};
    ucamScale.get->summary([this, ucam]() { measureScale(ucam, ucamScale.get->out.img); });
    dcamScale.get->summary([this, dcam]() { measureScale(dcam, dcamScale.get->out.img); });
    algorithmTest.get->summary([this]() { testAlgorithm(algorithmTest.get->out.img); });

    // The three checks are independent. One message carrying both "ucamscale" and "dcamscale" ends
    // both waits.
    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) {
        if (ToolsMsg::text(msg, "ucamscale") == QLatin1String("calculate"))
            emit ucamScale.wait->end();
        if (ToolsMsg::text(msg, "dcamscale") == QLatin1String("calculate"))
            emit dcamScale.wait->end();
        if (ToolsMsg::text(msg, "dcamTest") != QLatin1String("testAlgorithm"))
            return;
        // way is stored before any check, so even an "Empty" or refused request changes the name
        // that a test already waiting for its frame will read.
        way = ToolsMsg::text(msg, "way");
        if (way == QLatin1String("Empty"))
            return;
        // Checked here to refuse at once with a log line. testAlgorithm checks again, because way
        // may change before the frame arrives.
        if (way != QLatin1String("ROI") && !ToolsVision::plainAlgorithm(way)) {
            qCWarning(lcTools).noquote() << QStringLiteral("algorithm \"%1\" is no plain name: no test").arg(way);
            return;
        }
        emit algorithmTest.wait->end();
    });
}

ToolsCamera::Branch ToolsCamera::branch(const QString& cam, const QString& chl)
{
    Branch b;
    b.root = new Action(this, QString());
    b.wait = new Action(b.root, QString());
    b.get = new VideoFrame(b.root);
    *b.root << *b.wait ^ *b.get ^ *b.wait;
    VideoFrame* get = b.get;
    get->startWith([get, cam, chl]() {
        get->in.cam = cam;
        get->in.chl = chl;
    });
    return b;
}

// For example, a Scale of 4 gives 50. A Scale of 0, NaN or infinity, or a failed call, gives 0
// instead of dividing.
double ToolsCamera::factor(bool ran, double scale)
{
    return ran && std::isfinite(scale) && scale != 0 ? 200 / scale : 0;
}

void ToolsCamera::measureScale(const Scale& s, const QImage& frame)
{
    // One deep copy serves both the kept picture and the procedure's input.
    const QImage copy = frame.copy();
    ToolsVision::keep(s.prefix, copy);
    QVariantMap p{{QStringLiteral("Image"), QVariant::fromValue<HObject>(RunHal::toHimage(copy))},
                  {QStringLiteral("Scale"), QString(QLatin1String(""))}};
    const bool ran = RunHal::callProc(s.procedure, p);
    // NaN is the fallback when Scale holds no number, so both the warning below and factor() treat
    // it as not measured.
    const double scale = RunHal::tupleReal(p.value(QStringLiteral("Scale")), std::nan(""));
    qCDebug(lcTools).noquote() << QStringLiteral("%1: %2 Scale %3").arg(s.procedure).arg(ran).arg(scale);
    if (!ran || !std::isfinite(scale))
        qCWarning(lcTools).noquote() << QStringLiteral("%1 measured no scale: the factor shows 0").arg(s.procedure);
    ToolsVision::tips(s.text.arg(factor(ran, scale)));
}

void ToolsCamera::testAlgorithm(const QImage& frame)
{
    // The ROI path leaves these zeros, so it resets the page's results after drawing the circle.
    double angle = 0, length = 0, width = 0;
    QPointF center(0, 0);
    if (way == QLatin1String("ROI")) {
        QVariantMap p = ToolsVision::roiParams(frame);
        const bool ran = RunHal::callProc(QStringLiteral("dcam_ROI"), p);
        qCDebug(lcTools).noquote() << QStringLiteral("dcam_ROI: %1").arg(ran);
        if (ran)
            ToolsVision::publish(DcamPreview, p.value(QStringLiteral("ImgOut")));
    } else {
        // Checked again because way may have changed between the request and the frame.
        if (!ToolsVision::plainAlgorithm(way)) {
            qCWarning(lcTools).noquote() << QStringLiteral("algorithm \"%1\" is no plain name: no test").arg(way);
            return;
        }
        const ToolsVision::Chip c = ToolsVision::recognise(QStringLiteral("dcam_chip_") + way, frame);
        if (!c.measured)
            return;
        // The stored scale is divided by 100 and then multiplies the pixel sizes. A stored 5 with
        // hsize 200 and vsize 100 gives 10 and 5.
        const double s = ToolsMsg::tools()->dcamScaleGet() / 100;
        qCDebug(lcTools).noquote() << QStringLiteral("dcam Scale ：%1").arg(s);
        center = c.mid;
        const double h = c.hsize * s, v = c.vsize * s;
        // The longer side is the length whatever the part's orientation; an unmeasured part
        // returned above and changed nothing.
        length = std::max(h, v);
        width = std::min(h, v);
        angle = c.rotation;
        ToolsVision::publish(DcamPreview, c.picture);
    }
    // Set in the order angle, length, width, center, which both paths share.
    ToolsEvent* t = ToolsMsg::tools();
    t->angleSet(angle);
    t->lengthSet(length);
    t->widthSet(width);
    t->centerSet(center);
}
