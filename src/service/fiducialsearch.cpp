/*
 * Finds fiducial marks one by one with the "Ucam" camera and turns them into a board
 * transformation. load pairs the taught points with templates and an optional seeking plan. The
 * chain checks them, runs the protection step, and for each point moves the camera (loc), takes a
 * frame (get) and matches the template, looking again until a match is accepted or a wide-reach
 * scan decides. finish fills result with the points found, their scores and, for two or more, the
 * affine and its angle. SecurityAffine serves the search for the "Affine" request and keeps pause
 * lifted while it runs.
 */
#include "fiducialsearch.h"

#include "eventobjects.h"
#include "locate.h"
#include "protection.h"
#include "runpy.h"
#include "videosrv.h"
#include "logcategories.h"

#include <QDebug>
#include <QTimer>
#include <QtMath>

#include <cmath>

namespace {
const QString Ok = QStringLiteral("ok");
const QString Preview = QStringLiteral("UcamPreview");

bool isNumber(const QVariant& v)
{
    const int t = v.userType();
    return (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong) && std::isfinite(v.toDouble());
}

QVariantList asList(const QList<QPointF>& points)
{
    QVariantList out;
    for (const QPointF& p : points)
        out << p;
    return out;
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
}

FiducialSearch::FiducialSearch(QState* parent, const QString& name, const std::function<Action*(QState*)>& protection)
    : Action(parent, name),
      chkIn(new Action(this, QString())),
      safe(protection(this)),
      chkCnt(new Action(this, QString())),
      loc(new Locate(this)),
      get(new VideoFrame(this)),
      chkMatch(new Action(this, QString()))
{
    // Every abort except chkMatch's leads to done. chkMatch's end leads back to loc, so the same
    // point is looked at again, and its abort leads to chkCnt for the next point. chkCnt's abort
    // after finish is also how a completed search leaves.
    auto* done = new End(this);
    *this << *chkIn ^ *safe ^ *chkCnt ^ *loc ^ *get ^ *chkMatch ^ *loc;
    chkIn->next(done, chkIn, &Action::abort);
    chkCnt->next(done, chkCnt, &Action::abort);
    loc->next(done, loc, &Action::abort);
    get->next(done, get, &Action::abort);
    chkMatch->next(chkCnt, chkMatch, &Action::abort);

    // Each run starts with no result and no points found, so a search loaded once always starts
    // again from point 1.
    startWith([this]() {
        result.clear();
        dst.clear();
        scores.clear();
        listCnt = 0;
    });
    chkIn->bind([this]() {
        if (!prepare()) {
            emit chkIn->abort();
            return;
        }
        // The video stays open across every point; exitWith closes it whichever way the search
        // leaves.
        video.open(behavior.openDelay);
        emit chkIn->end();
    });
    chkCnt->bind([this]() {
        // Every point is matched: finish fills result, and the abort leads to done.
        if (listCnt >= src.size()) {
            finish();
            emit chkCnt->abort();
            return;
        }
        matchCnt = 0;
        pos = firstLook(listCnt);
        // A wide scan runs only for an aimed point whose reach exceeds AimReachMm. Otherwise any
        // scan left from an earlier point is ended, and a single look decides.
        if (!seek.aims.isEmpty() && seek.reach > AimReachMm)
            scan.begin(pos, seek.reach);
        else
            scan.end();
        emit chkCnt->end();
    });
    loc->startWith([this]() {
        loc->in = LocateIn();
        loc->in.head = QStringLiteral("Ucam");
        loc->in.accuracy = QStringLiteral("High");
        loc->in.offset = pos;
        // passOver is reset before every move, so only the move just made decides whether the next
        // picture adds its places to the scan.
        passOver = false;
    });
    // A frame taken short of the target would store a wrong point. Beyond the aim a wide reach may
    // stretch past the travel: what lies there is seen as far as the pictures within it show.
    loc->summary([this]() {
        if (loc->out.onTarget())
            return;
        // During a scan that already holds a picture, a move stopped short is tolerated. The frame
        // is still taken and evaluated, but scanReach does not add its places.
        if (scan.active() && scan.pictures() > 0) {
            qCWarning(lcService).noquote()
                << objectName()
                << QStringLiteral(": point %1's reach not seen beyond the travel at (%2, %3)")
                       .arg(listCnt + 1)
                       .arg(pos.x())
                       .arg(pos.y());
            passOver = true;
            return;
        }
        // Otherwise the point is unreachable: result carries ok false with no missed count, and
        // the abort ends the search.
        fail(QStringLiteral("the camera did not reach point %1 (%2, %3)").arg(listCnt + 1).arg(pos.x()).arg(pos.y()));
        emit loc->abort();
    });
    get->startWith([this]() {
        get->in.cam = QStringLiteral("Ucam");
        get->in.chl = Preview;
        get->in.dump = behavior.dump;
        // A negative frameDelay keeps VideoFrame's own delay.
        if (behavior.frameDelay >= 0)
            get->in.delay = behavior.frameDelay;
    });
    get->summary([this]() { evaluate(); });
    // Accepted: the next point; otherwise the corrected point is looked at again.
    chkMatch->bind([this]() {
        // Not accepted: the end leads back to loc, which moves to pos as evaluate corrected it.
        if (!matched) {
            emit chkMatch->end();
            return;
        }
        // The accepted position and its score are stored in point order, so dst and scores stay
        // paired with src by index.
        dst.append(pos);
        scores.append(score);
        ++listCnt;
        emit chkMatch->abort();
    });
    exitWith([this]() { video.close(); });
}

void FiducialSearch::load(const QVariant& points, const QVariant& templates, const QVariantMap& seeking)
{
    src.clear();
    dst.clear();
    tmp.clear();
    result.clear();
    listCnt = 0;
    seek = Seek();
    // loaded collects every check. An unreadable seeking map, any entry that is not a point, lists
    // of unequal size, or aims that are not one per point leave it false, and prepare then refuses
    // to start.
    loaded = Seek::read(seeking, &seek);
    for (const QVariant& v : points.toList()) {
        QPointF p;
        // An unreadable point is still appended (as a default QPointF), so the counts stay
        // comparable; loaded records the failure.
        loaded = loaded && SecurityRequest::pointOf(v, &p);
        src.append(p);
    }
    for (const QVariant& v : templates.toList())
        tmp.append(v.toString());
    loaded = loaded && points.canConvert<QVariantList>() && templates.canConvert<QVariantList>() && src.size() == tmp.size()
             && (seek.aims.isEmpty() || seek.aims.size() == src.size());
}

bool FiducialSearch::Seek::read(const QVariantMap& map, Seek* seek)
{
    static const QStringList known{QStringLiteral("aims"), QStringLiteral("reach"), QStringLiteral("follow"),
                                   QStringLiteral("judged")};
    bool ok = true;
    // Any key outside the four known ones makes the map unreadable.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        ok = ok && known.contains(it.key());
    // An "aims" entry, when present, must be a list; a missing one leaves aims empty.
    ok = ok && (!map.contains(QStringLiteral("aims")) || map.value(QStringLiteral("aims")).type() == QVariant::List);
    for (const QVariant& v : map.value(QStringLiteral("aims")).toList()) {
        QPointF p;
        ok = ok && SecurityRequest::pointOf(v, &p);
        seek->aims.append(p);
    }
    if (map.contains(QStringLiteral("reach"))) {
        const QVariant reach = map.value(QStringLiteral("reach"));
        // reach must be a positive number; when absent, it keeps the value Seek() gave it.
        ok = ok && isNumber(reach) && reach.toDouble() > 0;
        seek->reach = reach.toDouble();
    }
    for (auto [key, flag] : {std::pair{QStringLiteral("follow"), &seek->follow}, std::pair{QStringLiteral("judged"), &seek->judged}}) {
        const QVariant v = map.value(key);
        // follow and judged may be absent (read as false) or a real bool; a number or a string is
        // refused.
        ok = ok && (v.isNull() || v.userType() == QMetaType::Bool);
        *flag = v.toBool();
    }
    return ok;
}

bool FiducialSearch::prepare()
{
    temps.clear();
    if (!loaded) {
        fail(QStringLiteral("%1 points, %2 templates and %3 aims do not pair up, or how to seek them is unreadable")
                 .arg(src.size())
                 .arg(tmp.size())
                 .arg(seek.aims.size()));
        return false;
    }
    // Every template is decoded before any motion. The first one that is not a picture fails the
    // search, reported with its 1-based point number.
    for (int i = 0; i < tmp.size(); ++i) {
        const QImage picture = RunPy::str2Img(tmp.at(i));
        if (picture.isNull()) {
            fail(QStringLiteral("the template of point %1 is no picture").arg(i + 1));
            return false;
        }
        temps.append(RunHal::toHimage(picture));
    }
    return true;
}

QPointF FiducialSearch::firstLook(int point) const
{
    // Explicit aims take precedence over everything: the camera first looks where the aim says.
    if (!seek.aims.isEmpty())
        return seek.aims.at(point);
    const QPointF taught = src.at(point);
    // Without follow, or before any mark is found, the taught point is used.
    if (!seek.follow || dst.isEmpty())
        return taught;
    QPointF centre;
    // centre is the mean of the taught points already matched, src entries 0 to dst.size() - 1.
    for (int i = 0; i < dst.size(); ++i)
        centre += src.at(i) / dst.size();
    // The allowed reach is BoardShiftMm plus the chord that a turn of BoardTurnDeg sweeps at the
    // point's distance from that centre, 2 sin(θ/2) · r. For a 1° turn at 100 mm, the chord is
    // about 1.745 mm.
    const double turn = 2 * std::sin(qDegreesToRadians(BoardTurnDeg) / 2);
    const double reach = BoardShiftMm + turn * distance(taught, centre);
    const QPointF aim = fitted(taught);
    // An aim fitted farther than that from the taught point is not used: the camera looks at the
    // taught point, with a warning.
    if (distance(aim, taught) <= reach)
        return aim;
    qCWarning(lcService).noquote()
        << objectName()
        << QStringLiteral(": point %1 sought where it was taught: the marks found put it %2 mm "
                          "from there, farther than a board can lie (%3 mm)")
               .arg(point + 1)
               .arg(distance(aim, taught), 0, 'f', 3)
               .arg(reach, 0, 'f', 3);
    return taught;
}

// By the similarity of the marks found over two or more; over one, or marks found on one spot, by
// their shift alone.
QPointF FiducialSearch::fitted(QPointF taught) const
{
    const QList<QPointF> seen = src.mid(0, dst.size());
    QPointF aim;
    // With two or more marks found, the affine fit through them maps the taught point. If the
    // engine fails or gives no point, the mean shift below is used instead.
    if (dst.size() >= 2) {
        const QVariant affine =
            RunPy::callFunc(QStringLiteral("base.affine_matrix"), {asList(seen), asList(dst)});
        if (!RunPy::isFailure(affine) &&
            RunPy::toPointF(RunPy::callFunc(QStringLiteral("base.affine_points"), {taught, affine}), &aim))
            return aim;
    }
    // Mean shift of the marks found: one mark taught at (0, 0) and found at (0.5, -0.2) moves the
    // aim by (0.5, -0.2).
    for (int i = 0; i < dst.size(); ++i)
        aim += (dst.at(i) - seen.at(i)) / dst.size();
    return taught + aim;
}

bool FiducialSearch::accepts(QPointF d, int count)
{
    // d is in pixels. A match is accepted when it lies within AcceptPx on both axes, or after
    // MaxMatches looks whatever the offset, so one point cannot loop without end.
    return count >= MaxMatches || (std::abs(d.x()) < AcceptPx && std::abs(d.y()) < AcceptPx);
}

void FiducialSearch::fail(const QString& why, int missed)
{
    qCWarning(lcService).noquote() << objectName() << ": search stopped:" << why;
    // fail replaces the whole result, dropping any points already found. missed is the 1-based
    // point that was not found; it is left out for failures not tied to a mark.
    result = {{Ok, false}};
    if (missed > 0)
        result.insert(QStringLiteral("missed"), missed);
}

void FiducialSearch::evaluate()
{
    // matchCnt counts the looks at this point; chkCnt resets it to 0 for each point.
    ++matchCnt;
    QVariantMap params{{QStringLiteral("ImageIn"), QVariant::fromValue<HObject>(RunHal::toHimage(get->out.img))},
                       {QStringLiteral("Tmp"), QVariant::fromValue<HObject>(temps.value(listCnt))},
                       {QStringLiteral("ImageOut"), QString(QLatin1String(""))},
                       {QStringLiteral("CenterX"), QString(QLatin1String(""))},
                       {QStringLiteral("CenterY"), QString(QLatin1String(""))},
                       {QStringLiteral("Matched"), QString(QLatin1String(""))}};
    const bool called = RunHal::callProc(QStringLiteral("match_temp"), params);
    const QVariant shown = params.value(QStringLiteral("ImageOut"));
    // The annotated image is previewed only when the call succeeded and returned an image.
    if (called && shown.userType() == qMetaTypeId<HObject>())
        ImgEvent::imgEventSolo->enqueue(Preview, RunHal::toQimage(HImage(shown.value<HObject>())));
    // The scale turns the procedure's pixel offsets into the units of pos.
    const double scale = DatabaseEvent::dbEventSolo->ucamScaleGet() / 100;
    // While scanning, the picture feeds the scan instead of deciding a single match.
    if (called && scan.active())
        return scanReach(params, scale);
    // A call that failed set no output: a mark not found.
    if (!called || RunHal::tupleInt(params.value(QStringLiteral("Matched"))) == 0) {
        fail(QStringLiteral("mark %1 not found").arg(listCnt + 1), listCnt + 1);
        emit get->abort();
        return;
    }
    const QPointF d(RunHal::tupleReal(params.value(QStringLiteral("CenterX"))),
                    RunHal::tupleReal(params.value(QStringLiteral("CenterY"))));
    qCDebug(lcService) << "---- temp center offset: " << d;
    // The camera position is corrected by the offset, so a further look is centred on the mark.
    pos += d * scale;
    // A procedure that gives no score leaves the point's without one.
    const QVariant scored = params.value(QStringLiteral("Score"));
    score = scored.userType() == qMetaTypeId<HTuple>() ? QVariant(RunHal::tupleReal(scored)) : QVariant();
    matched = accepts(d, matchCnt);
    // The aim is where the board's other marks put this one: a place farther off is another mark
    // (a look-alike the match preferred), whatever it scored.
    if (!seek.aims.isEmpty()) {
        const double away = distance(pos, seek.aims.at(listCnt));
        // Beyond the reach the search fails even when the match was accepted. get's abort leads to
        // done, so chkMatch never stores this point.
        if (away > seek.reach) {
            fail(QStringLiteral("mark %1 found %2 mm from where the marks found before put it (%3, %4), beyond %5 mm")
                     .arg(listCnt + 1)
                     .arg(away, 0, 'f', 3)
                     .arg(seek.aims.at(listCnt).x())
                     .arg(seek.aims.at(listCnt).y())
                     .arg(seek.reach),
                 listCnt + 1);
            emit get->abort();
        }
    }
}

// A picture of a wide reach. Once the reach is seen whole, its one place alike the best is the mark,
// corrected to like a first match (and accepted at once when the picture at the aim shows it centred).
void FiducialSearch::scanReach(const QVariantMap& outputs, double scale)
{
    // A picture taken from a stop short of the target adds no places, but the scan still moves on.
    if (!passOver) {
        const QSize picture = get->out.img.size();
        const HImage& templ = temps.at(listCnt);
        // sight is half the picture less half the template, scaled: how far from the picture
        // centre a whole template can still be matched.
        const QSizeF sight((picture.width() - templ.width()) / 2.0 * scale,
                           (picture.height() - templ.height()) / 2.0 * scale);
        scan.see(sight, placesOf(outputs, scale), std::min(templ.width(), templ.height()) / 2.0 * scale);
    }
    matched = false;
    const QPointF camera = pos;
    // While the scan has more positions, next sets pos to the next one. chkMatch, finding no
    // match, sends the camera there.
    if (scan.next(&pos))
        return;
    const QList<ReachScan::Place> alike = scan.alike();
    const QPointF aim = seek.aims.at(listCnt);
    const auto place = [](QPointF p) {
        return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3);
    };
    // Anything but exactly one place: none is a missed mark, with missed set. Several is
    // ambiguous: missed is 0, and result lists the first two places and the mark number.
    if (alike.size() != 1) {
        QStringList seen;
        for (const ReachScan::Place& p : alike)
            seen << QStringLiteral("%1 scoring %2").arg(place(p.at)).arg(p.score, 0, 'f', 3);
        fail(QStringLiteral("mark %1 %2 within %3 mm of %4 (%5 pictures)%6")
                 .arg(listCnt + 1)
                 .arg(alike.isEmpty() ? QStringLiteral("not found")
                                      : QStringLiteral("matched alike at %1 places").arg(alike.size()))
                 .arg(seek.reach)
                 .arg(place(aim))
                 .arg(scan.pictures())
                 .arg(seen.isEmpty() ? QString() : QStringLiteral(": ") + seen.join(QStringLiteral(", "))),
             alike.isEmpty() ? listCnt + 1 : 0);
        if (alike.size() > 1) {
            result.insert(QStringLiteral("alike"), QVariantList{alike.at(0).at, alike.at(1).at});
            result.insert(QStringLiteral("mark"), listCnt + 1);
        }
        scan.end();
        emit get->abort();
        return;
    }
    // One picture means the scan was only the look at the aim. Only then may the match be accepted
    // at once; otherwise the camera goes to the place found and matches there as a first look.
    const bool atAim = scan.pictures() == 1;
    scan.end();
    matchCnt = 1;
    pos = alike.first().at;
    score = alike.first().score;
    // The offset is turned back into pixels, so accepts compares it with AcceptPx the same way
    // evaluate does.
    matched = atAim && accepts((pos - camera) / scale, matchCnt);
}

QList<ReachScan::Place> FiducialSearch::placesOf(const QVariantMap& outputs, double scale) const
{
    QList<ReachScan::Place> places;
    const QVariant xs = outputs.value(QStringLiteral("PlacesX")),
                   ys = outputs.value(QStringLiteral("PlacesY")),
                   scores = outputs.value(QStringLiteral("Scores"));
    const int tuple = qMetaTypeId<HTuple>();
    // Outputs that are missing or are not tuples give no places for this picture.
    if (xs.userType() != tuple || ys.userType() != tuple || scores.userType() != tuple)
        return places;
    const HTuple x = xs.value<HTuple>(), y = ys.value<HTuple>(), score = scores.value<HTuple>();
    try {
        // Only indices present in all three tuples are read; each place is a pixel offset from
        // pos, scaled.
        for (std::size_t i = 0; i < score.length() && i < x.length() && i < y.length(); ++i)
            places.append({pos + QPointF(x.toReal(i), y.toReal(i)) * scale, score.toReal(i)});
    } catch (const std::exception& e) {
        qCWarning(lcService).noquote() << objectName() << ": match_temp listed no places:" << e.what();
        places.clear();
    }
    return places;
}

void FiducialSearch::finish()
{
    result = {{Ok, true}, {QStringLiteral("pts"), asList(dst)}};
    // Scores are published only when every point has one.
    if (!scores.contains(QVariant()))
        result.insert(QStringLiteral("scores"), scores);
    // With fewer than two points there is no transformation: ok stays true, and result holds only
    // pts (and scores).
    if (dst.size() < 2)
        return;
    const QVariant affine = RunPy::callFunc(QStringLiteral("base.affine_matrix"), {asList(src), asList(dst)});
    // The matrix must come back as a string; that string is what base.affine_angle is given and
    // what result carries as affine.
    if (RunPy::isFailure(affine) || affine.userType() != QMetaType::QString) {
        qCWarning(lcService).noquote() << objectName() << ": no transformation for the measured points:" << affine.toString();
        // Each refusal keeps pts and scores in result but sets ok to false.
        result.insert(Ok, false);
        return;
    }
    // judged skips the fault check, since an empty string passes. Otherwise any non-empty fault
    // text refuses the transformation.
    const QVariant fault = seek.judged ? QVariant(QString())
                                       : RunPy::callFunc(QStringLiteral("base.affine_fault"), {asList(src), asList(dst)});
    if (RunPy::isFailure(fault) || fault.userType() != QMetaType::QString || !fault.toString().isEmpty()) {
        qCWarning(lcService).noquote() << objectName() << ": transformation refused:" << fault.toString();
        result.insert(Ok, false);
        return;
    }
    const QVariant angle = RunPy::callFunc(QStringLiteral("base.affine_angle"), {affine});
    if (!isNumber(angle)) {
        qCWarning(lcService).noquote() << objectName() << ": no rotation for" << affine.toString() << ":" << angle.toString();
        result.insert(Ok, false);
        return;
    }
    result.insert(QStringLiteral("affine"), affine);
    result.insert(QStringLiteral("affineAngle"), angle.toDouble());
}

SecurityAffine::SecurityAffine(QState* parent)
    : SecurityAnswer(parent, QStringLiteral("SecurityAffine"), QStringLiteral("Affine"), SrvMatch::Equals),
      affine(new FiducialSearch(this, QStringLiteral("srv:Affine"), [](QState* p) { return new HeadProtection(p); }))
{
    WorkEvent* work = WorkEvent::workEventSolo;
    // On entry the current pause state is remembered and pause is lifted, so the search can run.
    affine->enterWith([this, work]() {
        pauseHistory = work->pauseGet();
        pausePressed = false;
        running = true;
        work->pauseSet(false);
    });
    // Lifted once the setter's other listeners have seen the press.
    connect(work, &WorkEvent::pauseChanged, this, [this, work](bool paused) {
        // A press while running is recorded and undone on the next turn of the event loop, so the
        // search goes on. The exit then restores the pause.
        if (!running || !paused)
            return;
        pausePressed = true;
        QTimer::singleShot(0, this, [this, work]() {
            if (running)
                work->pauseSet(false);
        });
    });
    affine->endWith([this]() {
        // The search's result is merged into the answer's result, key by key.
        for (auto it = affine->result.cbegin(); it != affine->result.cend(); ++it)
            result.insert(it.key(), it.value());
    });
    serve(affine);
    answerAtEnd(affine);
    affine->exitWith([this, work]() {
        running = false;
        // Pause is left on at exit if it was on before the search or was pressed during it.
        work->pauseSet(pauseHistory || pausePressed);
    });
}

bool SecurityAffine::accepts(const QVariantMap& msg) const
{
    // Only a message carrying both pts and tmp is taken as this service's request.
    return msg.contains(QStringLiteral("pts")) && msg.contains(QStringLiteral("tmp"));
}

void SecurityAffine::take(const QVariantMap& msg)
{
    affine->load(msg.value(QStringLiteral("pts")), msg.value(QStringLiteral("tmp")));
}
