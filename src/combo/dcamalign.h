#pragma once
// Alignment of a held part on the platform camera, which looks up at the nozzle. The part is
// photographed at nozzle angles 0 and 180 (the nozzle axis lies midway between the two centres),
// checked against the library's size, turned to its placing rotation and corrected from further
// photographs. The result is the state of the part, what was measured, and the offset the placing
// move adds so that the part's centre, not the nozzle axis, lands on the target.
//
// The image procedure is "dcam_chip_" + the algorithm named in the component's camera parameter
// string ("@Threshold;P1=..;P2=..;P3=..;"), or "dcam_chip_Threshold" when that algorithm is not
// installed or its name is no plain identifier. The last correction is always turned before the part
// is reported aligned, so a part never leaves with a rotation error that was measured but not taken.

#include "cameramotion.h"
#include "gates.h"
#include "locate.h"
#include "nozzleactions.h"
#include "videosrv.h"

#include <QPointF>
#include <QSqlRecord>
#include <QString>

class DcamAlign : public Action
{
    Q_OBJECT
public:
    DcamAlign(QState* parent, CtrlFlow::Scene scene = CtrlFlow::Scene::None);

    static constexpr double RecoupLimit = 0.05;   // degrees: a correction this small ends the loop
    static constexpr int MaxCorrections = 4;      // frames evaluated in the rotation correction
    static constexpr double SafeOffsetY = 40;     // mm beside the camera, before and after

    struct In
    {
        int chl = 0;
        double shootingHeight = 0;
        double holdingHeight = 0;
        QString accuracy;
        int movingSpeed = 0;
        QString algorithm;          // the camera parameter string
        double stackRotation = 0;
        double targetRotation = 0;
        double chipLength = 0;
        double chipWidth = 0;
        double deviation = 0;
    } in;
    struct Out
    {
        QPointF placeDeviation{0, 0};   // mm, added to the place target
        bool refused = false;           // the camera point was not reached: nothing was measured
    } out;
    struct View
    {
        QString state;                  // "NoComp", "CompErr", "CompOK"
        QPointF centerDeviation{0, 0};  // mm, the part's centre from the nozzle axis at 0 degrees
        double sizeH = 0;
        double sizeV = 0;
        double rotationDeviation = 0;
    } view;
    struct Behavior
    {
        bool cancel = false;
    } behavior;

    QString algo;
    QPointF center0{0, 0};
    QPointF center180{0, 0};
    QPointF nozzleCenter{0, 0};
    int alignCnt = 0;
    double recoup = 0;

    // Fills `in` from a component record, or sets cancel when the record asks for another alignment.
    void fillIn(int chl, const QSqlRecord& record);

    // The algorithm named by a camera parameter string: the text before the first ";" without "@".
    static QString algorithmName(const QString& cameraString);
    // The procedure for an algorithm name: "dcam_chip_" + name when `installed`, else the fallback.
    static QString procedureFor(const QString& name, bool installed);
    // A measured part fits the library's size (orientation ignored, bounds included).
    static bool sizeFits(double h, double v, double length, double width, double deviation);
    // An angle brought once into (-180, 180].
    static double normalised(double degrees);

    // Speeds by accuracy.
    static int lowerSpeed(const QString& accuracy);
    static int turnSpeed(const QString& accuracy);
    static int holdSpeed(const QString& accuracy);

private:
    void link();
    void wireInputs();
    struct Measure
    {
        bool found = false;
        QPointF mid;        // mm in the image
        double h = 0, v = 0;
        double rotation = 0;
        double refFix = 0;
    };
    Measure measure(const QImage& frame, double ref);
    void chooseAlgorithm();
    void atZero();
    void atHalfTurn();
    void correct();
    void setupFrame(VideoFrame* frame);

    CtrlFlow::Scene scene;
    Action* chkCancel;
    Locate* moveToSafe;
    Locate* moveToDcam;
    NzlSetHgh* shootingHeight;
    Action* getNozzleCenter;
    NzlSetAgl* angle0;
    VideoFrame* get0;
    NzlSetAgl* angle180;
    VideoFrame* get180;
    Action* align;
    NzlSetAgl* target;
    NzlSetAgl* fix;
    VideoFrame* get;
    NzlSetAgl* last;
    NzlSetHgh* holdingHeight;
    Locate* moveSafe;
    CameraMotion::VideoHold video{QStringLiteral("Dcam")};
};
