#pragma once
// The bulk-part search: loose parts on a bulk feeder, found by the top camera and handed out one per
// request. Every part one search finds is queued for its feeder ("Bulk07": queue 7), so one camera
// move serves many picks; a request is answered from the queue without a move while it holds a part.
//
//   request  bulkName, then findBulkBusy true; bulkOut = {"MidX", "MidY" (mm from the feeder's point),
//            "Rotation" (the nozzle's angle for the pick)} or empty when no part is there; then
//            findBulkBusy false.
//   clear    bulkClear "BulkNN" empties queue NN; any other text empties all queues; bulkOut emptied.
//   list     setting bulkName copies that feeder's queue into bulkList.
//
// The search: the top camera moved over the feeder's BulkBank point through the safety service
// ("Locate", head protection without the valve step; during an assembly cycle without the protection,
// since it would turn and home a head whose part is aligned), one frame, "find_bulk" with the row's
// window, template, count and thresholds. A feeder name that is not "Bulk" and 1..99, one without a
// row, or a point held at a travel limit answers empty without a move; a failed procedure or unequal
// tuples count as nothing found. The video a search opened is closed however it ends.

#include "specialservice.h"

#include "cameramotion.h"

#include <QList>
#include <QVariantMap>

class SecuritySync;
class VideoFrame;

class SpFindBulk : public SpecialService
{
    Q_OBJECT
public:
    explicit SpFindBulk(QState* parent);

    static constexpr int Queues = 100;
    static QList<QVariantMap> bulkMap[Queues];
    int chl = 0;   // the queue of the current request

    Action* const find;
    Action* const chk;
    SecuritySync* const loc;
    VideoFrame* const get;

    // The queue of a feeder name; -1 when the name is no bulk feeder's ("Bulk" and 1..99).
    static int queueOf(const QString& name);
    // The queue a clear names (1..99), or -1: all of them.
    static int clearedQueue(const QString& text);
    // "V1", "V1_V2" or "V1_V2_V3", each in six significant digits; empty without V1.
    static QString argText(const QVariant& v1, const QVariant& v2, const QVariant& v3);
    // The part maps of one procedure run (pixels scaled by mmPerPx); empty for unequal tuples.
    static QList<QVariantMap> partsOf(const QVariantMap& outputs, double mmPerPx);

private:
    bool prepare();
    void evaluate();
    void handOut();

    QVariantMap row;   // the feeder's BulkBank row of the current search
    CameraMotion::VideoHold video{QStringLiteral("Ucam")};
};
