#pragma once
// The nozzle change through the nozzle bank: a rack of slots (settings rows "NozzleBank1" to
// "NozzleBank5": the type held or "Empty", and the heights of the put-down and the pick-up) at
// points of the platform table of the same names. The head's nozzle goes into the first free slot,
// the wanted type is taken from the first slot that holds it, and the new nozzle is measured on the
// line sensor to confirm its type. Every point of the bank the head will visit is checked against the
// travel limits before anything moves; a move held short all the same stops the change with the
// nozzle raised to 0. The settings follow every step, so they say what is where even when a change
// stops half way.

#include "cameramotion.h"
#include "gates.h"
#include "headinit.h"
#include "locate.h"
#include "nozzleactions.h"
#include "videosrv.h"

#include <QVariantMap>

#include <vector>

// Brings the top camera over a slot and takes one frame of it.
class GetNzlExist : public Action
{
    Q_OBJECT
public:
    GetNzlExist(QState* parent, CtrlFlow::Scene scene = CtrlFlow::Scene::None);
    struct In
    {
        QString name;
    } in;
    struct Out
    {
        bool exist = false;   // false once the frame is taken; nothing here looks at the picture
    } out;

private:
    Locate* move;
    Delay* wait;
    VideoFrame* get;
    CameraMotion::VideoHold video{QStringLiteral("Ucam")};
};

class ChangeNozzle : public Action
{
    Q_OBJECT
public:
    ChangeNozzle(QState* parent, CtrlFlow::Scene scene = CtrlFlow::Scene::None);

    static constexpr int SlotWaitMs = 500;

    struct In
    {
        QString nzlType;
        int chl = 0;   // 1 or 2; any other channel is refused
    } in;
    struct Out
    {
        bool failed = false;
    } out;
    struct Behavior
    {
        bool cancel = false;
    } behavior;
    QVariantMap temp;     // the free slot's row
    QVariantMap target;   // the row of the slot holding the wanted type
    QString originType;   // the head's type before the change

    // The slot number of a bank row name ("NozzleBank3" -> 3); 0 for anything but 1 to 5.
    static int slotNumber(const QString& name);

private:
    // One approach of the head to a slot: a gantry move to the slot point + (0, dy) mm, a nozzle
    // height (the slot row's column, or 0 when none is named), or a wait. `handover`: once this
    // step is done the nozzle has changed place (left in the slot, or taken from it).
    struct SlotStep
    {
        enum Kind { Move, Height, Wait } kind;
        double dy = 0;
        const char* column = nullptr;
        int speed = 0;
        bool handover = false;
    };
    Action* slotPhase(const QVariantMap* slot, bool putDown, const std::vector<SlotStep>& steps);
    LocateIn slotMove(const QVariantMap& slot, const SlotStep& s) const;
    bool check();
    bool reachable();
    void handOver(const QVariantMap& slot, bool putDown);
    void measured(double radiusV, double radiusH);
    void setHead(const QString& type);
    void setSlot(const QVariantMap& slot, const QString& type);

    std::vector<SlotStep> putSteps, pickSteps;
    bool handedOver = false;   // in the phase running: its nozzle has changed place
    CtrlFlow::Scene scene;
    Action* chkCancel;
    Action* chkType;
    HeadFullInit* headReset;
    GetNzlExist* putExist;
    Action* put;
    Action* pick;
    HeadGetCoaxiality* getType;
    NzlSetHgh* raise;   // after a stop: the nozzle out of the bank before the change ends
};
