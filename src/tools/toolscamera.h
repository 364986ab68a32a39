#pragma once
// The camera scales and the platform camera's algorithm test, three branches side by side, each
// serving its requests one after the other: wait -> get (one fresh frame) -> wait.
//
//   ucamScale      {"ucamscale": "calculate"}  top camera: the frame is kept in the work directory,
//                  "ucam_pix_scale" measures it, tips "上相机比例系数: %1" with 200 / Scale
//   dcamScale      {"dcamscale": "calculate"}  the same on the platform camera
//   algorithmTest  {"dcamTest": "testAlgorithm", "way": name}  "ROI": the search circle drawn, the
//                  results reset; any other name: "dcam_chip_" + name measures the part held over the
//                  camera and sets angle, length, width, center of "toolsEvent", in that order
//
// A scale that was not measured (the call failed or left no number) shows the factor 0, as a Scale of
// 0 does, with a log line. The algorithm name becomes part of a procedure name: only a plain
// identifier starts a test ("Empty" and anything else start nothing, the latter with a log line).
// `way` is stored by every test request, so a running test reads the newest name with its frame.

#include "videosrv.h"

#include <QImage>
#include <QString>

class ToolsCamera : public Action
{
    Q_OBJECT
public:
    explicit ToolsCamera(QState* parent);

    QString way;

    struct Branch
    {
        Action* root;
        Action* wait;
        VideoFrame* get;
    };
    Branch ucamScale;
    Branch dcamScale;
    Branch algorithmTest;

    // The factor a scale call shows: 200 / Scale; 0 when Scale is 0 or was not measured.
    static double factor(bool ran, double scale);

private:
    struct Scale
    {
        QString procedure;
        QString prefix;   // of the kept picture
        QString text;     // tips, %1 the factor
    };
    Branch branch(const QString& cam, const QString& chl);
    void measureScale(const Scale& s, const QImage& frame);
    void testAlgorithm(const QImage& frame);
};
