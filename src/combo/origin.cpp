/*
 * GetCoorOrigin runs chk once, then loops move, settle and frame: chk reads the stored origin, the
 * counts-per-pixel scale and the mark template, and each frame is matched against the template by
 * the match_temp procedure. The matched offset either moves the position again or, once within two
 * pixels on both axes, is written as the new origin. The Ucam video is held open from start to end
 * or exit. CoordinateInit passes a checkpoint, homes the XY drive, runs the search and passes on
 * its failure.
 */
#include "origin.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "paths.h"

#include <QImage>

#include <cmath>

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

// Rounds each axis to the nearest count, halves away from zero: (10.5, -3.4) becomes (11, -3).
QPointF whole(QPointF p) { return QPointF(std::round(p.x()), std::round(p.y())); }

} // namespace

GetCoorOrigin::GetCoorOrigin(QState* parent)
    : Action(parent, QStringLiteral("GetCoorOrigin")),
      chk(new Action(this, QString())),
      locate(new DriveXyLocate(this)),
      settle(new Delay(SettleMs, this, QString())),
      get(new VideoFrame(this))
{
    auto* done = new End(this);
    *this << *chk ^ *locate ^ *settle ^ *get ^ *locate;
    chk->next(done, chk, &Action::abort);
    get->next(done, get, &Action::abort);

    startWith([this]() {
        video.open();
        out.failed = false;
        // cnt restarts with each run, so every run gets its own frame budget.
        cnt = 0;
    });
    chk->bind([this]() {
        if (prepare()) {
            emit chk->end();
            return;
        }
        out.failed = true;
        emit chk->abort();
    });
    locate->startWith([this]() {
        // The drive takes whole counts; a fraction kept here would be an error in every later offset.
        pos = whole(pos);
        locate->in.accuracy = QStringLiteral("High");
        locate->in.position = pos;
    });
    get->startWith([this]() { get->in.cam = QStringLiteral("Ucam"); });
    get->summary([this]() { evaluate(); });
    endWith([this]() { video.close(); });
    // Left before its end (a caller stopped): the video still goes off.
    exitWith([this]() { video.close(); });
}

QString GetCoorOrigin::templatePath()
{
    return Paths::appDir() + QStringLiteral("temp/wc1_0.png");
}

GetCoorOrigin::Verdict GetCoorOrigin::judge(QPointF d)
{
    const double ax = std::abs(d.x()), ay = std::abs(d.y());
    // Examples: (1.5, -0.5) is Accept, (3, 1) is Nudge, and (5, 1) is Correct, since one axis at 4
    // pixels or more is enough.
    if (ax < 2 && ay < 2)
        return Verdict::Accept;
    if (ax < 4 && ay < 4)
        return Verdict::Nudge;
    return Verdict::Correct;
}

QPointF GetCoorOrigin::next(QPointF pos, QPointF d, QPointF scale)
{
    // Accept and Correct both add the scaled offset: with scale (2, 2), an offset (5, 1) moves pos
    // by (10, 2), while a Nudge of (3, 1) moves it by (1, 0).
    if (judge(d) != Verdict::Nudge)
        return pos + QPointF(scale.x() * d.x(), scale.y() * d.y());
    // Near the centre one count per axis at a time; an axis within two pixels stays.
    auto step = [](double v) { return v > 2 ? 1.0 : (v < -2 ? -1.0 : 0.0); };
    return pos + QPointF(step(d.x()), step(d.y()));
}

bool GetCoorOrigin::prepare()
{
    bool ok = false;
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT * FROM [LinerEncoder] WHERE [Name] = 'Origin'"), &ok);
    const QVariantMap row = rows.isEmpty() ? QVariantMap() : rows.first().toMap();
    const auto x = DbValue::toNumber(row.value(QStringLiteral("X")));
    const auto y = DbValue::toNumber(row.value(QStringLiteral("Y")));
    // A failed query, a missing row, or an X or Y that is not a number all stop the run before
    // anything moves.
    if (!ok || !x || !y) {
        qCWarning(lcCombo).noquote() << "GetCoorOrigin: no stored origin to start from; nothing moved";
        return false;
    }
    pos = QPointF(*x, *y);
    // Example: a linear X scale of 2 and a camera scale of 150 give 2 * 150 / 100 = 3 counts per
    // pixel along X.
    scale = QPointF(db()->linScaleXGet() * db()->ucamScaleGet() / 100, db()->linScaleYGet() * db()->ucamScaleGet() / 100);
    qCDebug(lcCombo).noquote() << "ucam Scale ：" << db()->ucamScaleGet() / 100;
    const QImage picture(templatePath());
    if (picture.isNull()) {
        qCWarning(lcCombo).noquote() << "GetCoorOrigin: cannot load the origin template" << templatePath()
                                     << "; nothing moved";
        temp = HImage();
        return false;
    }
    temp = RunHal::toHimage(picture);
    return true;
}

void GetCoorOrigin::evaluate()
{
    QVariantMap params{{QStringLiteral("ImageIn"), QVariant::fromValue<HObject>(RunHal::toHimage(get->out.img))},
                       {QStringLiteral("Tmp"), QVariant::fromValue<HObject>(temp)},
                       {QStringLiteral("ImageOut"), QString(QLatin1String(""))},
                       {QStringLiteral("CenterX"), QString(QLatin1String(""))},
                       {QStringLiteral("CenterY"), QString(QLatin1String(""))},
                       {QStringLiteral("Matched"), QString(QLatin1String(""))}};
    const bool called = RunHal::callProc(QStringLiteral("match_temp"), params);
    qCDebug(lcCombo).noquote() << "match_temp: " << called;
    // The count rises before the match is read, so the eleventh frame stops the search unused: at
    // most MaxFrames frames are judged.
    if (++cnt > MaxFrames) {
        qCWarning(lcCombo).noquote()
            << QStringLiteral("GetCoorOrigin: origin mark not centred in %1 frames; stored origin kept")
                   .arg(MaxFrames);
        out.failed = true;
        emit get->abort();
        return;
    }
    // A failed call has set no output: the frame counts as one without a match.
    if (!called || RunHal::tupleInt(params.value(QStringLiteral("Matched"))) == 0)
        return;
    const QPointF d(RunHal::tupleReal(params.value(QStringLiteral("CenterX"))),
                    RunHal::tupleReal(params.value(QStringLiteral("CenterY"))));
    qCDebug(lcCombo) << " ---- temp center offset: " << d;
    const Verdict verdict = judge(d);
    // The position moves on every matched frame, Accept included, so the origin written is the
    // position after that last small correction.
    pos = next(pos, d, scale);
    if (verdict == Verdict::Accept) {
        writeOrigin();
        // Accept leaves the loop through get's abort, which leads to done.
        emit get->abort();
        return;
    }
    qCDebug(lcCombo) << "new pos: " << pos;
}

void GetCoorOrigin::writeOrigin()
{
    bool ok = false;
    SettingDB::query(QStringLiteral("UPDATE [LinerEncoder] SET [X] = ?,[Y] = ? WHERE [Name] = 'Origin'"),
                     {DbValue::number(pos.x()), DbValue::number(pos.y())}, &ok);
    // A failed write marks the run failed even though the mark was centred.
    if (ok)
        return;
    qCWarning(lcCombo).noquote() << "GetCoorOrigin: the origin row could not be written";
    out.failed = true;
}

CoordinateInit::CoordinateInit(QState* parent)
    : Action(parent, QStringLiteral("CoordinateInit")),
      guard(new CheckPoint(this)),
      reset(new DriveXyReset(this)),
      origin(new GetCoorOrigin(this))
{
    *this << *guard ^ *reset ^ *origin ^ *new End(this);
    startWith([this]() { out.failed = false; });
    // The scene is copied when the checkpoint starts, so a behavior.scene set after construction
    // still applies.
    guard->startWith([this]() { guard->behavior.scene = behavior.scene; });
    origin->summary([this]() {
        out.failed = origin->out.failed;
        if (!out.failed)
            return;
        qCWarning(lcCombo).noquote()
            << "CoordinateInit: the origin mark was not found; the gantry keeps the old origin";
        emit originFailed();
    });
}
