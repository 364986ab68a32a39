#pragma once
// The bulk-part vision test: "find_bulk" on one fresh top-camera frame with the values the page typed,
// its picture shown under "UcamPreview". The gantry stays where the operator put the camera.
//
//   {"bulkTest": "start", "bulk", "max", "roix", "roiy", "v1", "v2", "v3"}  (the page's texts)
//
// The request stores its values whether or not the test waits; a test takes them when it leaves its
// wait, so one that arrives while a test waits for its frame changes nothing of it and serves the
// next. The template name goes to the procedure unchanged, which checks it. "Args" joins V1, V2,
// V3 with "_" as typed, stopping at the first empty one.

#include "videosrv.h"

class ToolsBulk : public Action
{
    Q_OBJECT
public:
    explicit ToolsBulk(QState* parent);

    double roiX = 0;
    double roiY = 0;
    QString bulk;
    QString args;
    int max = 0;

    // The values of the running test.
    struct Run
    {
        double roiX = 0;
        double roiY = 0;
        QString bulk;
        QString args;
        int max = 0;
    } run;

    Action* const wait;
    Action* const find;
    VideoFrame* const get;

    static QString argsOf(const QString& v1, const QString& v2, const QString& v3);

private:
    void search(const QImage& frame);
};
