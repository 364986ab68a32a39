#pragma once
// What the camera tools share: the part-recognition call of the platform camera, publishing a
// procedure's picture, keeping a frame in the work directory and the tips dialog.
//
// Contract of a recognition: it counts as measured only when the procedure ran and its "Result" is
// non-zero (as in the platform-camera alignment); nothing else of its outputs is read otherwise, and
// its picture is published only from a measurement.

#include <QImage>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ToolsVision {

struct Chip
{
    bool measured = false;
    QPointF mid;          // the part's centre, image pixels
    double hsize = 0;     // its two sides, image pixels
    double vsize = 0;
    double rotation = 0;  // degrees
    QVariant picture;     // "ImgOut"
};

// Whether an algorithm name may become part of a procedure name (letters, digits, "_").
bool plainAlgorithm(const QString& name);

// The frame and the search circle of the settings: "ImgIn", "ImgOut" (to fill), "RoiX", "RoiY", "Radius".
QVariantMap roiParams(const QImage& frame);

// Runs `procedure` ("dcam_chip_" + algorithm) on `frame` with the 13 parameters of the recognition:
// the frame, the search circle of the settings and every other value 0.
Chip recognise(const QString& procedure, const QImage& frame);

// Publishes a procedure's output picture under `chl`; false (nothing published) when it holds none.
bool publish(const QString& chl, const QVariant& picture);

// Saves `frame` as "<prefix><local time yyyy-MM-dd-hh-mm-ss>.png" in the work directory; the path, or
// an empty text when the save failed (logged).
QString keep(const QString& prefix, const QImage& frame);

// {"dialog": "tips", "content": content} to "dialogEvent".
void tips(const QString& content);

}
