#pragma once
// The assembly service: one feed, pick, align, place, check and dump cycle for both heads, ordered
// through "assembleEvent". It loops wait -> core -> wait for the program's whole life.
//
//   start    fill comp1 / comp2 (an empty record leaves that head idle), pcbThinkness, affine,
//            affineAngle, globalSpeed and the member boardOutline; then busy true (acted on only while
//            the service waits).
//   answer   result1 / result2: the head's alignment map ("state" "CompOK", "NoComp" or "CompErr")
//            when its place step ends, for a head with a record; busy false when the cycle is left.
//            A place refused for its target (off the board, beyond the head's travel) is "CompErr"
//            with "placeRefused" telling which ("board" or "travel"): another try would be refused
//            alike, so it is the caller's to set the component aside, not to pick it again. One
//            refused as the machine stood since the marks of `affine` were found (`anchorStand`,
//            see Place) is "CompErr" with "placeRefused" "stand": its part is dumped, and the
//            caller has the marks looked at again before the component is placed. A head
//            whose target is no number (X, Y or Rotation, see Component::targetFault) takes no
//            part at all: refused at the cycle's start, before its feed, "placeRefused" "number".
//            placing: the head whose part is about to go down (set once its place motion's checks
//            have passed, right before the nozzle is lowered; back to 0 when the step ends or the
//            cycle is left). A handler that clears it at once refuses that place: the part is held
//            back, the head "CompErr" and its part dumped.
//   stop     busy false ends the cycle at once; the motion under way stays where it stopped, the part
//            checks already started in the special services run on.
//
// The line-sensor alignments (SpCcdAlign) and the post-placement checks (SpChkSafe) run beside the
// cycle; WaitCCD and WaitSafe are its only synchronisation with them. A head is placed only on an
// alignment result of this very cycle, and only when every motion of its own went through: a refused
// feed, pick or place, an unreachable camera point, or a board point the fiducial matrix cannot
// carry, or a board point off the board (`boardOutline`, see boardoutline.h) or beyond the travel
// once carried, makes the head "CompErr", so its part is dumped and the caller sees it. A target is
// tested before the place motion starts, so a refused head is never announced as `placing`. A dump
// that cannot free the nozzle starts that head's check, whose "Retention" tells the run.

#include "specialservice.h"

#include <QPointF>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

class DcamAlign;
class Dump;
class Feed_1;
class Feed_2;
class Pick;
class Place;
class WaitCCD;
class WaitSafe;

class Assemble : public SpecialService
{
    Q_OBJECT
public:
    explicit Assemble(QState* parent);

    static constexpr double PitchMm = 4;   // the one pitch head 2 picks beyond head 1 in feed-twice

    // The key of a result refused for its target, and its values.
    static inline const QString PlaceRefused = QStringLiteral("placeRefused");
    static inline const QString OffBoard = QStringLiteral("board");
    static inline const QString BeyondTravel = QStringLiteral("travel");
    static inline const QString NotANumber = QStringLiteral("number");
    static inline const QString Stood = QStringLiteral("stand");

    // One head's steps, in the order the cycle passes them, and what this cycle learnt of the head.
    struct Head
    {
        int chl = 0;
        Feed_1* feed1 = nullptr;
        WaitSafe* waitNeedle = nullptr;
        Feed_2* feed2 = nullptr;
        WaitSafe* waitSafe = nullptr;
        Pick* pick = nullptr;
        Action* startCcd = nullptr;
        DcamAlign* dcamAlign = nullptr;
        WaitCCD* waitCcd = nullptr;
        Place* place = nullptr;
        Action* startSafe = nullptr;
        Dump* dump = nullptr;

        bool refused = false;   // a feed or pick of this head refused this cycle
        bool aligned = false;   // an alignment answered for this head this cycle
        bool dumping = false;   // its dump ran this cycle
        QString targetFault;    // the columns of its target that are no number: it takes no part
    };

    Action* const core;
    // The dump chain closing the cycle: chkResult -> safe -> both heads' dumps.
    Action* dumpStep = nullptr;
    Action* chkResult = nullptr;
    WaitSafe* safe = nullptr;

    const Head& head(int chl) const { return heads[chl == 1 ? 0 : 1]; }

    // The feed-twice variant: the option on, both records there, one tape stack for both, pitch 4.
    static bool feedTwiceFor(bool option, const QSqlRecord& comp1, const QSqlRecord& comp2);
    // How far along X head 2 picks from head 1's pocket in the feed-twice variant.
    static double secondPickShift(const QString& stack);
    // The result of a part placed without alignment: its own sizes, no deviation (integer zeros).
    static QVariantMap unalignedResult(const QSqlRecord& comp);
    static QVariantMap withState(QVariantMap result, const QString& state);
    // Where an ideal board point lies on the measured board ("base.affine_points"); false with the
    // engine's text (or what was wrong with the answer) in `failure`.
    static bool boardPoint(QPointF ideal, const QString& affine, QPointF* point, QString* failure);
    // Whether the place motion of head `chl` would find `target` (mm from the Platform row "Origin")
    // beyond the travel, held at a limit and so refused. A target that cannot be read is the
    // motion's own to refuse: the settings, not the component, are at fault.
    static bool beyondTravel(int chl, QPointF target);

private:
    Head& at(int chl) { return heads[chl == 1 ? 0 : 1]; }
    // The record the head's motions take: none for a head whose target is no number.
    QSqlRecord part(int chl) const;
    void refuseUnread(Head& h);
    void feedAndPick(int chl);
    void startCcd(int chl);
    void cameraAlign(int chl);
    void placeAndCheck(int chl);
    void buildDump();
    void fillPlace(Head& h);
    void refuseTarget(Head& h, const QString& why, const QString& told);
    void placeEnded(Head& h);
    void startCheck(int chl);
    void dumpWith(Head& h);

    Head heads[2];
};
