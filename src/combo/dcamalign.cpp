/*
 * Aligns a part held on a nozzle with the camera named Dcam. The gantry goes beside the camera,
 * then over it, and the nozzle is set to the shooting height. The part is photographed at nozzle
 * angles 0 and 180 to find the nozzle axis, then turned to its place rotation and corrected from
 * further photographs. Finally the holding height is set and the gantry moves beside the camera
 * again. Each step reads `in` as it starts. The photographs share center0, center180,
 * nozzleCenter, alignCnt and the corrected angle in fix->in.agl, and all use the procedure chosen
 * into algo.
 */
#include "dcamalign.h"

#include "component.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"
#include "runhal.h"
#include "runpy.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

// Used whenever the named procedure is not installed or its name is refused; setupFrame picks the
// preview channel by comparing algo with it.
const QString Fallback = QStringLiteral("dcam_chip_Threshold");

// Accuracy columns of the speed tables: "Low", "Normal", "High", anything else.
int bySpeedTable(const QString& accuracy, int low, int normal, int high, int other)
{
    if (accuracy == QLatin1String("Low"))
        return low;
    if (accuracy == QLatin1String("Normal"))
        return normal;
    if (accuracy == QLatin1String("High"))
        return high;
    return other;
}

} // namespace

DcamAlign::DcamAlign(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("DcamAlign")),
      scene(scene),
      chkCancel(new Action(this, QString())),
      moveToSafe(new Locate(this)),
      moveToDcam(new Locate(this)),
      shootingHeight(new NzlSetHgh(this)),
      getNozzleCenter(new Action(this, QString())),
      angle0(new NzlSetAgl(getNozzleCenter)),
      get0(new VideoFrame(getNozzleCenter)),
      angle180(new NzlSetAgl(getNozzleCenter)),
      get180(new VideoFrame(getNozzleCenter)),
      align(new Action(this, QString())),
      target(new NzlSetAgl(align)),
      fix(new NzlSetAgl(align)),
      get(new VideoFrame(align)),
      last(new NzlSetAgl(align)),
      holdingHeight(new NzlSetHgh(this)),
      moveSafe(new Locate(this))
{
    link();
    wireInputs();
}

// The chain: to the camera, the two photographs that find the nozzle axis, the rotation correction,
// and away again; a move held short or a part not found skips to the way back.
void DcamAlign::link()
{
    auto* done = new End(this);
    *this << *chkCancel ^ *moveToSafe ^ *moveToDcam ^ *shootingHeight ^ *getNozzleCenter ^ *align ^ *holdingHeight
        ^ *moveSafe ^ *done;
    // An abort in the nozzle-centre photographs (no part, or a wrong size) skips the alignment and
    // goes straight to holdingHeight.
    getNozzleCenter->next(holdingHeight, getNozzleCenter, &Action::abort);
    // A move that did not reach its point (refused, or held at a travel limit) takes no photographs.
    moveToSafe->next(holdingHeight, moveToSafe, &Action::abort);
    moveToDcam->next(holdingHeight, moveToDcam, &Action::abort);

    auto* centred = new End(getNozzleCenter);
    *getNozzleCenter << *angle0 ^ *get0 ^ *angle180 ^ *get180 ^ *centred;

    auto* aligned = new End(align);
    *align << *target ^ *fix ^ *get ^ *fix;
    // A part not found during correction ends align without the last turn.
    get->next(aligned, get, &Action::abort);
    // The correction is settled: its last turn is made before the part is reported aligned.
    get->next(last, get, &Action::loop);
    *last ^ *aligned;

    for (Locate* move : {moveToSafe, moveToDcam, moveSafe})
        move->behavior.scene = scene;
}

// What each step takes from `in` when it starts, and what the motion makes of each photograph.
void DcamAlign::wireInputs()
{
    chkCancel->bind([this]() {
        // Cleared at each entry so an earlier refusal is not reported again. A cancel, or a
        // channel headChannel rejects, ends the whole motion at once, before the video opens or
        // anything moves.
        out.refused = false;
        if (behavior.cancel || !Motion::headChannel(in.chl, "DcamAlign")) {
            emit end();
            return;
        }
        emit chkCancel->end();
    });

    auto gantryMove = [this](Locate* move, bool beside) {
        move->in.head = CameraMotion::headTool(in.chl);
        move->in.table = QStringLiteral("Platform");
        move->in.name = QStringLiteral("Dcam");
        // With beside the move stops SafeOffsetY off the camera in Y; otherwise it ends over the
        // camera itself.
        move->in.offset = beside ? QPointF(0, SafeOffsetY) : QPointF(0, 0);
        move->in.speed = in.movingSpeed;
    };
    moveToSafe->startWith([this, gantryMove]() {
        // The video opens before the first move and is closed when the holding height is set, and
        // again on exit.
        video.open(30);
        gantryMove(moveToSafe, true);
    });
    moveToDcam->startWith([this, gantryMove]() {
        // Chosen once per run, before the first photograph, so every frame of the run uses the
        // same procedure.
        chooseAlgorithm();
        gantryMove(moveToDcam, false);
    });
    moveSafe->startWith([this, gantryMove]() { gantryMove(moveSafe, true); });
    for (Locate* move : {moveToSafe, moveToDcam}) {
        // Runs after each of the two moves: one that ended off target clears the deviation and
        // reports a refusal, and its abort jumps to holdingHeight.
        move->summary([this, move]() {
            if (move->out.onTarget())
                return;
            out.placeDeviation = QPointF(0, 0);
            // The part is still held: "NoComp" alone would leave it on the nozzle.
            out.refused = true;
            view = View{QStringLiteral("NoComp"), QPointF(0, 0), 0, 0, 0};
            emit move->abort();
        });
    }

    shootingHeight->startWith([this]() {
        shootingHeight->in = {in.chl, lowerSpeed(in.accuracy), in.shootingHeight};
    });

    getNozzleCenter->startWith([this]() {
        // Cleared before the photographs so an aborted run leaves no stale deviation; atZero and
        // atHalfTurn set view.state when they abort.
        out.placeDeviation = QPointF(0, 0);
        view = View{QStringLiteral("NoComp"), QPointF(0, 0), 0, 0, 0};
    });
    angle0->startWith([this]() { angle0->in = {in.chl, turnSpeed(in.accuracy), 0.0}; });
    angle180->startWith([this]() { angle180->in = {in.chl, turnSpeed(in.accuracy), 180.0}; });
    for (VideoFrame* frame : {get0, get180, get})
        frame->startWith([this, frame]() { setupFrame(frame); });
    get0->summary([this]() { atZero(); });
    get180->summary([this]() { atHalfTurn(); });

    // Brought into (-180, 180] before the first turn: 270 becomes -90.
    align->bind([this]() { in.targetRotation = normalised(in.targetRotation); });
    target->startWith([this]() {
        // The first turn undoes how the part lay in the feeder: target 90 and stack rotation 30
        // turn the nozzle to 60. fix starts from the same angle and alignCnt from 0.
        target->in = {in.chl, turnSpeed(in.accuracy), in.targetRotation - in.stackRotation};
        fix->in = target->in;
        alignCnt = 0;
    });
    fix->startWith([this]() {
        // Only channel and speed are refreshed: fix->in.agl keeps the angle correct() adds to.
        fix->in.chl = in.chl;
        fix->in.spd = turnSpeed(in.accuracy);
    });
    get->summary([this]() { correct(); });
    // The final turn goes to the corrected angle, which already includes the last recoup.
    last->startWith([this]() { last->in = {in.chl, turnSpeed(in.accuracy), fix->in.agl}; });

    holdingHeight->startWith([this]() {
        video.close();
        holdingHeight->in = {in.chl, holdSpeed(in.accuracy), in.holdingHeight};
    });

    exitWith([this]() {
        // A cancel holds for one entry only.
        behavior.cancel = false;
        video.close();
    });
}

void DcamAlign::fillIn(int chl, const QSqlRecord& record)
{
    // An empty record, or one not aligned by camera, cancels the next entry and leaves `in` as it
    // was.
    if (record.isEmpty() || Component::text(record, "AligmentMethod") != QLatin1String("Camera")) {
        behavior.cancel = true;
        return;
    }
    const double thickness = Component::number(record, "Thickness");
    in.chl = chl;
    // Both heights add the part's thickness: thickness 0.5 with a base of 10 shoots at 10.5.
    in.shootingHeight = thickness + db()->shootingHeightBaseGet();
    in.holdingHeight = Component::number(record, "HoldingHeight") + thickness;
    in.accuracy = Component::text(record, "Accuracy");
    in.movingSpeed = Component::integer(record, "MovingSpeed");
    in.algorithm = Component::text(record, "Camera");
    in.stackRotation = Component::number(record, "StackRotation");
    in.targetRotation = Component::number(record, "Rotation");
    qCDebug(lcCombo) << "in.targetRotation:   " << in.targetRotation;
    in.chipWidth = Component::number(record, "Width");
    in.chipLength = Component::number(record, "Length");
    in.deviation = Component::number(record, "Deviation");
}

QString DcamAlign::algorithmName(const QString& cameraString)
{
    // The text before the first ';' with every '@' removed: "@Chip;Range=45;" gives "Chip".
    return cameraString.section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('@'));
}

QString DcamAlign::procedureFor(const QString& name, bool installed)
{
    // The name becomes part of a procedure file's name: only a plain identifier may get that far.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!installed || !plain.match(name).hasMatch())
        return Fallback;
    return QStringLiteral("dcam_chip_") + name;
}

bool DcamAlign::sizeFits(double h, double v, double length, double width, double deviation)
{
    // Smaller is compared with smaller and larger with larger, so the part may lie either way
    // round: 1.02 by 0.49 against length 0.5, width 1.0 and deviation 0.05 fits. A difference
    // equal to the deviation still fits.
    const double measuredMin = std::min(h, v), measuredMax = std::max(h, v);
    const double libraryMin = std::min(length, width), libraryMax = std::max(length, width);
    return !(std::abs(measuredMin - libraryMin) > deviation) && !(std::abs(measuredMax - libraryMax) > deviation);
}

double DcamAlign::normalised(double degrees)
{
    // One wrap only: inputs within (-540, 540] end in (-180, 180]; 190 gives -170, and -180 gives
    // 180.
    if (degrees > 180)
        return degrees - 360;
    if (degrees <= -180)
        return degrees + 360;
    return degrees;
}

// Lowering and turning slow down as accuracy rises, while the hold speed rises with it.
int DcamAlign::lowerSpeed(const QString& accuracy) { return bySpeedTable(accuracy, 70, 50, 30, 70); }
int DcamAlign::turnSpeed(const QString& accuracy) { return bySpeedTable(accuracy, 70, 50, 20, 70); }
int DcamAlign::holdSpeed(const QString& accuracy) { return bySpeedTable(accuracy, 30, 50, 70, 50); }

void DcamAlign::chooseAlgorithm()
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString name = algorithmName(in.algorithm);
    bool installed = false;
    // A name that is no plain identifier never reaches the Python call and leads to the fallback.
    if (plain.match(name).hasMatch()) {
        // Anything but a true answer (a failure text above all) is no confirmation.
        const QVariant answer = RunPy::callFunc(QStringLiteral("file.dcam_algo_list"), {name});
        installed = answer.userType() == QMetaType::Bool && answer.toBool();
    } else {
        qCWarning(lcCombo).noquote()
            << QStringLiteral("DcamAlign: algorithm name \"%1\" is no plain identifier").arg(name);
    }
    algo = procedureFor(name, installed);
    qCDebug(lcCombo).noquote() << QStringLiteral("DcamAlign: (algorithm:%1 exist:%2) -> (algo:%3)")
                                      .arg(name)
                                      .arg(installed ? 1 : 0)
                                      .arg(algo);
}

void DcamAlign::setupFrame(VideoFrame* frame)
{
    frame->in.cam = QStringLiteral("Dcam");
    frame->in.dump = 1;
    frame->in.chl = algo == Fallback ? QStringLiteral("DcamPreview") : QStringLiteral("Default");
}

DcamAlign::Measure DcamAlign::measure(const QImage& frame, double ref)
{
    const QString zero = QString(QLatin1String(""));
    // Handed over as a picture, converted by the call for itself: the procedure may draw its
    // result on that conversion instead of a copy of it.
    QVariantMap p{{QStringLiteral("ImgIn"), frame},
                  {QStringLiteral("RoiX"), db()->dcamROIxGet()},
                  {QStringLiteral("RoiY"), db()->dcamROIyGet()},
                  {QStringLiteral("Radius"), db()->dcamROIradiusGet()},
                  {QStringLiteral("Ref"), ref},
                  {QStringLiteral("ImgOut"), zero}};
    // Every output key is in the map before the call, and the results are read back from the same
    // map.
    for (const char* key : {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
        p.insert(QLatin1String(key), 0);
    Measure m;
    // A failed call or a zero Result returns m without the found flag set below.
    if (!RunHal::callProc(algo, p) || RunHal::tupleInt(p.value(QStringLiteral("Result"))) == 0)
        return m;
    const QVariant picture = p.value(QStringLiteral("ImgOut"));
    if (picture.userType() == qMetaTypeId<HObject>())
        ImgEvent::imgEventSolo->enqueue(QStringLiteral("UcamPreview"), RunHal::toQimage(HImage(picture.value<HObject>())));
    // Positions and sizes are scaled by the stored camera scale over 100; Rotation and RefFix are
    // taken as they come. Scale 2.5 turns MidX 40 into 1.0.
    const double s = db()->dcamScaleGet() / 100;
    m.found = true;
    m.mid = QPointF(RunHal::tupleReal(p.value(QStringLiteral("MidX"))), RunHal::tupleReal(p.value(QStringLiteral("MidY")))) * s;
    m.h = RunHal::tupleReal(p.value(QStringLiteral("Hsize"))) * s;
    m.v = RunHal::tupleReal(p.value(QStringLiteral("Vsize"))) * s;
    m.rotation = RunHal::tupleReal(p.value(QStringLiteral("Rotation")));
    m.refFix = RunHal::tupleReal(p.value(QStringLiteral("RefFix")));
    return m;
}

void DcamAlign::atZero()
{
    const Measure m = measure(get0->out.img, 0);
    if (!m.found) {
        view.state = QStringLiteral("NoComp");
        // Aborting getNozzleCenter skips the whole alignment; view.state carries the reason.
        emit getNozzleCenter->abort();
        return;
    }
    center0 = m.mid;
    // Kept before the size check, so a CompErr shows what was measured at 0 degrees.
    view.sizeH = m.h;
    view.sizeV = m.v;
    view.rotationDeviation = m.rotation;
    if (!sizeFits(m.h, m.v, in.chipLength, in.chipWidth, in.deviation)) {
        view.state = QStringLiteral("CompErr");
        emit getNozzleCenter->abort();
    }
}

void DcamAlign::atHalfTurn()
{
    const Measure m = measure(get180->out.img, 0);
    if (!m.found) {
        view.state = QStringLiteral("NoComp");
        view.sizeH = view.sizeV = view.rotationDeviation = 0;
        emit getNozzleCenter->abort();
        return;
    }
    center180 = m.mid;
    if (!sizeFits(m.h, m.v, in.chipLength, in.chipWidth, in.deviation)) {
        view.sizeH = m.h;
        view.sizeV = m.v;
        view.rotationDeviation = m.rotation;
        view.state = QStringLiteral("CompErr");
        emit getNozzleCenter->abort();
        return;
    }
    // Seen at 0 and at 180 degrees, the part lies symmetric about the nozzle axis.
    nozzleCenter = (center0 + center180) / 2;
    // Example: center0 (1.2, 0.4) and center180 (0.8, -0.2) give the axis (1.0, 0.1) and a centre
    // deviation of (0.2, 0.3).
    view.centerDeviation = center0 - nozzleCenter;
    qCDebug(lcCombo) << "DcamAlign: (center0:" << center0 << "center180:" << center180
                     << ") -> nozzleCenter:" << nozzleCenter;
}

void DcamAlign::correct()
{
    const Measure m = measure(get->out.img, in.targetRotation);
    if (!m.found) {
        view.state = QStringLiteral("NoComp");
        emit get->abort();
        return;
    }
    // The procedure measures against the target as reference, and recoup is what remains to turn:
    // target 90 and RefFix 89.6 give 0.4, so the next turn goes 0.4 further.
    recoup = in.targetRotation - m.refFix;
    fix->in.agl += recoup;
    ++alignCnt;
    qCDebug(lcCombo).noquote()
        << QStringLiteral("DcamAlign: (alignCnt:%1) -> (recoup:%2)").arg(alignCnt).arg(recoup);
    // While the remainder exceeds RecoupLimit and fewer than MaxCorrections photographs were
    // taken, returning without abort or loop sends get back to fix for another round.
    if (std::abs(recoup) > RecoupLimit && alignCnt < MaxCorrections)
        return;
    // The part is turned by `recoup` about the nozzle axis before it leaves: its centre turns with it.
    const QPointF chipCenter = Motion::axialRotate(m.mid, recoup, nozzleCenter);
    view.state = QStringLiteral("CompOK");
    // The deviation is where the axis lies relative to the part's centre after that turn, in the
    // scaled units of measure.
    out.placeDeviation = nozzleCenter - chipCenter;
    qCDebug(lcCombo) << "DcamAlign: offset -> " << out.placeDeviation;
    emit get->loop();
}
