// The cameras' pictures in gantry terms, worked out here from what the program does with them and
// from how the two cameras look at the machine, without the geometry the procedures and the
// simulator share. The test draws its own views of the machine, from above for the top camera and
// from below for the bottom one, with an "L" (which reads differently when mirrored or turned) and
// a part, makes from them the frame each camera delivers as mounted, and runs that frame through
// "ucam_rotate" / "dcam_rotate" and the measuring procedures.
//
// What fixes the signs:
//  1. The origin search adds "CenterX", "CenterY" times counts per pixel to the gantry position to
//     stand over the mark: they are the mark's gantry X and Y offsets from the point the top camera
//     looks at, same signs.
//  2. The camera alignment adds (nozzle axis - part centre), in pixels of the bottom camera's
//     picture times its scale, to the place target in gantry millimetres: "MidX", "MidY" less the
//     axis are the part's gantry X and Y offsets from the nozzle axis, same signs.
//  3. The line-sensor alignment turns a part's offset by the nozzle's turn "counter-clockwise in the
//     usual x-y sense", from gantry +X toward +Y: that is the sense of a positive nozzle angle. The
//     camera alignment adds "Ref" - "RefFix" to the nozzle angle, so "RefFix" measures the part's
//     turn in that sense.
//  4. The live view turns the top camera's frame by -(ucamRotation) - 180 degrees (Qt's rotate, the
//     sense from image +x toward +y) and mirrors nothing. The top camera looks down, so it sees the
//     machine as from above, not mirrored; mounted as the live view undoes, its frame is the view
//     from above turned by ucamRotation + 180 degrees, the point it looks at in the frame's middle.
//  5. The view from above shows the machine as the operator's views read it: +X to the right and +Y
//     up (a click above the cross moves the camera toward +Y; the machine map draws +Y up). Seen
//     from above, gantry +X turns counter-clockwise into +Y. So by 1 a mark drawn right of and below
//     the point looked at reads (+X, -Y).
//  6. The live view mirrors the bottom camera's frame top to bottom, then turns it by -(dcamRotation).
//     By 2 and 3 its picture shows the nozzle as seen from below, picture +x along gantry +X and +y
//     along +Y, angles from +x toward +y in the nozzle's sense; as mounted, its frame is that view
//     turned by dcamRotation, then mirrored top to bottom. The bottom view the test draws is that
//     picture, larger.
// The procedures' pictures are the live views' pictures (a turned frame cut to the same square), so
// the L is checked in both.

#include <QImage>
#include <QTransform>
#include <QtTest>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "vision/procedure.h"

using namespace vision;

namespace {

const cv::Size kFrame(2048, 1536);
constexpr int kView = 2600;           // the drawn views, large enough for any turn
constexpr int kTopSquare = 1400;      // the live views' squares
constexpr int kBottomSquare = 1536;
constexpr double kLight = 180, kDark = 30;   // top camera: dark print on a light platform
constexpr double kSky = 25, kLit = 210;      // bottom camera: a lit part against the dark

// The L in its own frame (x to the right, y down, as a view is drawn when it is not turned), about the
// middle of its 120 x 80 box: the long arm runs along +x from the corner, the short one along +y.
const std::vector<std::vector<cv::Point2d>> kL = {
    {{-60, -40}, {60, -40}, {60, -16}, {-60, -16}},
    {{-60, -40}, {-36, -40}, {-36, 40}, {-60, 40}},
};
// Points on each arm, and where those points would be if the L were mirrored: there is nothing.
const cv::Point2d kInk[] = {{50, -28}, {-48, 30}};
const cv::Point2d kBare[] = {{50, 28}, {48, 30}};

cv::Point2d turned(cv::Point2d p, double degrees)
{
    const double a = degrees * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

void fill(cv::Mat& view, const std::vector<cv::Point2d>& corners, cv::Point2d at, double degrees, double grey)
{
    constexpr int shift = 8;
    std::vector<cv::Point> fixed;
    for (const cv::Point2d& c : corners) {
        const cv::Point2d p = at + turned(c, degrees);
        fixed.emplace_back(cvRound(p.x * (1 << shift)), cvRound(p.y * (1 << shift)));
    }
    cv::fillConvexPoly(view, fixed, cv::Scalar(grey), cv::LINE_AA, shift);
}

void drawL(cv::Mat& view, cv::Point2d at, double degrees, double grey)
{
    for (const auto& arm : kL)
        fill(view, arm, at, degrees, grey);
}

cv::Point2d middle(cv::Size size) { return {(size.width - 1) / 2.0, (size.height - 1) / 2.0}; }

// Qt's turn of a picture, as the live view makes it: the bounding box of the turned picture, its
// uncovered corners black.
cv::Mat qtTurn(const cv::Mat& grey, double degrees, Qt::TransformationMode mode)
{
    const QImage in(grey.data, grey.cols, grey.rows, int(grey.step), QImage::Format_Grayscale8);
    const QImage out = in.transformed(QTransform().rotate(degrees), mode).convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(out.height(), out.width(), CV_8UC1, const_cast<uchar*>(out.bits()), size_t(out.bytesPerLine())).clone();
}

cv::Mat topToBottom(const cv::Mat& grey)
{
    cv::Mat out;
    cv::flip(grey, out, 0);
    return out;
}

// The square whose top-left corner is (width / 2 - side / 2, height / 2 - side / 2), halves whole.
cv::Mat cut(const cv::Mat& grey, cv::Size size)
{
    return grey(cv::Rect(grey.cols / 2 - size.width / 2, grey.rows / 2 - size.height / 2, size.width, size.height)).clone();
}

// The frames as the mounted cameras deliver them (4 and 5 above). A camera's optics are smooth.
cv::Mat topFrame(const cv::Mat& view, double ucamRotation)
{
    return cut(qtTurn(view, ucamRotation + 180, Qt::SmoothTransformation), kFrame);
}
cv::Mat bottomFrame(const cv::Mat& view, double dcamRotation)
{
    return topToBottom(cut(qtTurn(view, dcamRotation, Qt::SmoothTransformation), kFrame));
}

// The live views' pictures by their own recipe.
cv::Mat topPreview(const cv::Mat& frame, double ucamRotation)
{
    return cut(qtTurn(frame, -ucamRotation - 180, Qt::FastTransformation), {kTopSquare, kTopSquare});
}
cv::Mat bottomPreview(const cv::Mat& frame, double dcamRotation)
{
    return cut(qtTurn(topToBottom(frame), -dcamRotation, Qt::FastTransformation), {kBottomSquare, kBottomSquare});
}

double meanAround(const cv::Mat& grey, cv::Point2d p)
{
    const cv::Rect r = cv::Rect(cvRound(p.x) - 2, cvRound(p.y) - 2, 5, 5) & cv::Rect(cv::Point(), grey.size());
    return r.empty() ? -1 : cv::mean(grey(r))[0];
}

// The L at `at` turned by `degrees` reads as drawn: ink on both arms, nothing where a mirrored or
// otherwise turned L would have them.
QString readsAsDrawn(const cv::Mat& picture, cv::Point2d at, double degrees, double ink, double ground)
{
    const double half = (ink + ground) / 2;
    const bool inkBright = ink > ground;
    auto isInk = [&](double v) { return inkBright ? v > half : v < half; };
    for (int i = 0; i < 2; ++i) {
        const cv::Point2d on = at + turned(kInk[i], degrees), off = at + turned(kBare[i], degrees);
        const double vOn = meanAround(picture, on), vOff = meanAround(picture, off);
        if (!isInk(vOn) || isInk(vOff) || vOff < 0)
            return QString("arm %1: %2 at (%3, %4), %5 at (%6, %7)")
                .arg(i).arg(vOn).arg(on.x).arg(on.y).arg(vOff).arg(off.x).arg(off.y);
    }
    return QString();
}

}  // namespace

class TestCameraAxes : public QObject
{
    Q_OBJECT

    Engine engine;

    std::map<std::string, Tuple> run(const std::string& name, const std::map<std::string, cv::Mat>& images,
                                     const std::map<std::string, Tuple>& values, cv::Mat* picture = nullptr)
    {
        Procedure proc(engine, name);
        ProcedureCall call = proc.createCall();
        for (const auto& [n, m] : images)
            call.setInputIconic(n, Image(m));
        for (const auto& [n, t] : values)
            call.setInputCtrl(n, t);
        call.execute();
        std::map<std::string, Tuple> out;
        for (const std::string& n : proc.outputCtrlNames())
            out[n] = call.outputCtrl(n);
        if (picture)
            *picture = call.outputIconic("ImgOut").mat();
        return out;
    }

    static void rotations()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("reach");     // pixels the frame's turn and cut may move a point
        QTest::addColumn<double>("angleTol");  // degrees
        QTest::newRow("mounted straight") << 0.0 << 0.6 << 0.25;
        QTest::newRow("a quarter") << 90.0 << 0.6 << 0.25;
        QTest::newRow("a quarter back") << -90.0 << 0.6 << 0.25;
        QTest::newRow("half round") << 180.0 << 0.6 << 0.25;
        QTest::newRow("thirty degrees") << 30.0 << 1.6 << 0.5;
    }

private slots:
    void initTestCase()
    {
        const QByteArray appDir = qgetenv("DAVADI_APP_DIR");
        QVERIFY2(!appDir.isEmpty(), "DAVADI_APP_DIR names the assembled install directory");
        engine.addProcedurePath(appDir.toStdString());
    }

    void topCameraSeesTheMarkInGantryTerms_data() { rotations(); }
    // An L printed square to the gantry, 130 px along +X and 85 px along -Y from the point the top
    // camera looks at, drawn in the view from above right of and below its middle: by 1 and 5 the
    // search reads (+130, -85).
    void topCameraSeesTheMarkInGantryTerms()
    {
        QFETCH(double, rotation);
        QFETCH(double, reach);
        const cv::Point2d gantry(130, -85), offset(130, 85);
        cv::Mat view(kView, kView, CV_8UC1, cv::Scalar(kLight));
        drawL(view, middle(view.size()) + offset, 0, kDark);
        const cv::Mat frame = topFrame(view, rotation);
        QCOMPARE(frame.size(), kFrame);

        cv::Mat picture;
        run("ucam_rotate", {{"ImgIn", frame}}, {{"Rotation", Tuple(rotation)}}, &picture);
        QCOMPARE(picture.type(), CV_8UC1);
        QCOMPARE(picture.size(), cv::Size(kTopSquare, kTopSquare));
        const cv::Point2d at = middle(picture.size()) + offset;
        const QString procedure = readsAsDrawn(picture, at, 0, kDark, kLight);
        QVERIFY2(procedure.isEmpty(), qPrintable("ucam_rotate: " + procedure));
        const QString live = readsAsDrawn(topPreview(frame, rotation), at, 0, kDark, kLight);
        QVERIFY2(live.isEmpty(), qPrintable("live view: " + live));

        cv::Mat templ(200, 200, CV_8UC1, cv::Scalar(kLight));
        drawL(templ, middle(templ.size()), 0, kDark);
        auto out = run("match_temp", {{"ImageIn", picture}, {"Tmp", templ}}, {});
        QCOMPARE(out["Matched"].toReal(), 1.0);
        const cv::Point2d found(out["CenterX"].toReal(), out["CenterY"].toReal());
        QVERIFY2(cv::norm(found - gantry) <= reach,
                 qPrintable(QString("found at (%1, %2)").arg(found.x).arg(found.y)));
    }

    void bottomCameraSeesThePartInGantryTerms_data() { rotations(); }
    // The nozzle axis over the bottom camera's middle, the part held 55 px along +X and 35 px along
    // -Y from it and turned 12 degrees from +X toward +Y, an L (outside the search circle) turned
    // alike, all drawn in the view from below: by 2, 3 and 6 the part reads (+55, -35) from the
    // axis and 12 degrees.
    void bottomCameraSeesThePartInGantryTerms()
    {
        QFETCH(double, rotation);
        QFETCH(double, reach);
        QFETCH(double, angleTol);
        const cv::Point2d partOffset(55, -35), markOffset(-480, 330);
        const double turn = 12;
        cv::Mat view(kView, kView, CV_8UC1, cv::Scalar(kSky));
        const cv::Point2d axis = middle(view.size());
        fill(view, {{-90, -45}, {90, -45}, {90, 45}, {-90, 45}}, axis + partOffset, turn, kLit);
        drawL(view, axis + markOffset, turn, kLit);
        const cv::Mat frame = bottomFrame(view, rotation);
        QCOMPARE(frame.size(), kFrame);

        cv::Mat picture;
        run("dcam_rotate", {{"ImgIn", frame}}, {{"Rotation", Tuple(rotation)}}, &picture);
        QCOMPARE(picture.type(), CV_8UC1);
        QCOMPARE(picture.size(), cv::Size(kBottomSquare, kBottomSquare));
        const cv::Point2d centre = middle(picture.size());
        const QString procedure = readsAsDrawn(picture, centre + markOffset, turn, kLit, kSky);
        QVERIFY2(procedure.isEmpty(), qPrintable("dcam_rotate: " + procedure));
        const QString live = readsAsDrawn(bottomPreview(frame, rotation), centre + markOffset, turn, kLit, kSky);
        QVERIFY2(live.isEmpty(), qPrintable("live view: " + live));

        auto out = run("dcam_chip_Threshold", {{"ImgIn", picture}},
                       {{"RoiX", Tuple(int(centre.x))}, {"RoiY", Tuple(int(centre.y))}, {"Radius", Tuple(350)},
                        {"Ref", Tuple(turn)}});
        QCOMPARE(out["Result"].toReal(), 1.0);
        const cv::Point2d mid(out["MidX"].toReal() - centre.x, out["MidY"].toReal() - centre.y);
        QVERIFY2(cv::norm(mid - partOffset) <= reach, qPrintable(QString("part at (%1, %2)").arg(mid.x).arg(mid.y)));
        QVERIFY2(std::abs(out["RefFix"].toReal() - turn) <= angleTol, qPrintable(QString::number(out["RefFix"].toReal())));
        QVERIFY2(std::abs(out["Rotation"].toReal() - turn) <= angleTol, qPrintable(QString::number(out["Rotation"].toReal())));
        // The long side lies along the turned +X.
        QVERIFY(out["Hsize"].toReal() > out["Vsize"].toReal());
    }
};

QTEST_GUILESS_MAIN(TestCameraAxes)
#include "test_camera_axes.moc"
