// The camera procedures on synthetic pictures of known geometry, run through their installed files.
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "synth.h"
#include "vision/axes.h"
#include "vision/error.h"
#include "vision/procedure.h"

using namespace vision;

namespace {

const cv::Size kRaw(2048, 1536);

struct Outputs
{
    std::map<std::string, Tuple> ctrl;
    std::map<std::string, Object> iconic;
    double operator[](const char* name) const { return ctrl.at(name).toReal(); }
};

double wrap90(double d)
{
    d -= 90.0 * std::round(d / 90.0);
    return d <= -45 ? d + 90 : (d > 45 ? d - 90 : d);
}

// Half turns apart count as the same turn of a symmetric part.
double turnApart(double a, double b)
{
    const double d = std::fmod(a - b, 180.0);
    return std::min(std::abs(d), 180 - std::abs(d));
}

// Chips of 60 x 30 pixels, the template "chip" of the procedures' own folder.
constexpr double kChipLength = 60, kChipWidth = 30;
const cv::Size kPicture(1400, 1400);

struct Placed
{
    double dx, dy, angle; // from the picture's centre, pixels; degrees
};

// "dx,dy,angle;..." as the rows write them.
std::vector<Placed> placed(const QString& text)
{
    std::vector<Placed> out;
    for (const QString& part : text.split(';', Qt::SkipEmptyParts)) {
        const QStringList v = part.split(',');
        out.push_back({v.value(0).toDouble(), v.value(1).toDouble(), v.value(2).toDouble()});
    }
    return out;
}

cv::Mat chipPicture(const std::vector<Placed>& parts, int seed)
{
    cv::Mat picture = synth::lightPicture(kPicture, seed);
    const cv::Point2d centre = axes::pictureCentre(kPicture);
    for (const Placed& p : parts)
        synth::drawChip(picture, centre + cv::Point2d(p.dx, p.dy), kChipLength, kChipWidth, p.angle);
    return picture;
}

bool writePicture(const QString& path, const cv::Mat& rgb)
{
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<uchar> bytes;
    QFile file(path);
    return cv::imencode(".png", bgr, bytes) && file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
               qint64(bytes.size());
}

// What a camera and the board do to a mark's picture: grain on the mark itself (grey levels), the
// mark's ink (30 drawn clearly, lighter faintly), the camera's noise (grey levels) and blur (pixels);
// the board's fine structure under the look-alike (grey levels up and down, in squares or, hatched,
// in lines of `cell` pixels); the mark printed smaller than its template (`scale`).
struct Frame
{
    double grain = 18;
    int ink = 30;
    double noise = 0;
    double blur = 0;
    int texture = 0;
    int cell = 1;
    bool hatch = false;
    double scale = 1;
};

} // namespace

Q_DECLARE_METATYPE(Frame)

class TestVisionProcedures : public QObject
{
    Q_OBJECT

    Engine engine;
    // The installed files of the procedures that load templates, beside a temp/ folder of the
    // test's own drawings.
    QTemporaryDir ownDir;
    Engine ownEngine;

    Outputs run(const std::string& name, const std::map<std::string, Object>& images,
                const std::map<std::string, Tuple>& values, Engine* in = nullptr)
    {
        Procedure proc(in ? *in : engine, name);
        ProcedureCall call = proc.createCall();
        for (const auto& [n, o] : images)
            call.setInputIconic(n, o);
        for (const auto& [n, t] : values)
            call.setInputCtrl(n, t);
        call.execute();
        Outputs out;
        for (const std::string& n : proc.outputCtrlNames())
            out.ctrl[n] = call.outputCtrl(n);
        for (const std::string& n : proc.outputIconicNames())
            out.iconic[n] = call.outputIconic(n);
        return out;
    }

    Outputs chip(const cv::Mat& picture, double roiX, double roiY, double radius, double ref = 0)
    {
        return run("dcam_chip_Threshold", {{"ImgIn", Image(picture)}},
                   {{"RoiX", Tuple(int(roiX))},
                    {"RoiY", Tuple(int(roiY))},
                    {"Radius", Tuple(int(radius))},
                    {"Ref", Tuple(ref)}});
    }

    Outputs match(const cv::Mat& picture, const cv::Mat& templ)
    {
        return run("match_temp", {{"ImageIn", Image(picture)}, {"Tmp", Image(templ)}}, {});
    }

    Outputs bulk(const cv::Mat& picture, const std::map<std::string, Tuple>& values)
    {
        std::map<std::string, Tuple> all{{"RoiX", Tuple(1000.0)},
                                         {"RoiY", Tuple(1000.0)},
                                         {"Bulk", Tuple("chip")},
                                         {"Max", Tuple(10)},
                                         {"Args", Tuple("")}};
        for (const auto& [n, v] : values)
            all[n] = v;
        return run("find_bulk", {{"ImgIn", Image(picture)}}, all, &ownEngine);
    }

    Outputs stack(const cv::Mat& picture)
    {
        return run("fix_stack", {{"ImageIn", Image(picture)}}, {}, &ownEngine);
    }

    double scale(const char* name, const cv::Mat& picture)
    {
        return run(name, {{"Image", Image(picture)}}, {})["Scale"];
    }

    cv::Mat rotate(const std::string& name, const cv::Mat& raw, double rotation)
    {
        return run(name, {{"ImgIn", Image(raw)}}, {{"Rotation", Tuple(rotation)}}).iconic.at("ImgOut").mat();
    }

private slots:
    void initTestCase()
    {
        const QByteArray appDir = qgetenv("DAVADI_APP_DIR");
        QVERIFY2(!appDir.isEmpty(), "DAVADI_APP_DIR names the assembled install directory");
        engine.addProcedurePath(appDir.toStdString());
        const std::vector<std::string> names = engine.procedureNames();
        for (const char* n : {"ucam_rotate", "dcam_rotate", "match_temp", "dcam_chip_Threshold", "find_bulk",
                              "fix_stack", "ucam_pix_scale", "dcam_pix_scale", "dcam_ROI"})
            QVERIFY2(std::count(names.begin(), names.end(), n) == 1, n);

        QVERIFY(ownDir.isValid() && QDir(ownDir.path()).mkdir("temp"));
        for (const char* n : {"find_bulk.proc", "fix_stack.proc"})
            QVERIFY(QFile::copy(QString::fromUtf8(appDir) + "/" + n, ownDir.filePath(n)));
        QVERIFY(writePicture(ownDir.filePath("temp/chip.bulk"),
                             synth::chipTemplate(kChipLength, kChipWidth, 15)));
        QVERIFY(writePicture(ownDir.filePath("temp/stack_mark.png"), synth::markTemplate(200)));
        ownEngine.addProcedurePath(ownDir.path().toStdString());
    }

    // ---- find_bulk ----

    void bulkFindsPartsWhereTheyLie_data()
    {
        QTest::addColumn<QString>("parts");
        QTest::newRow("one at the centre") << "0,0,0";
        QTest::newRow("off the centre, turned") << "123.4,-87.6,30";
        QTest::newRow("turned back") << "-201.25,150.5,-61";
        QTest::newRow("standing across") << "40,60,89";
        QTest::newRow("across the other way") << "-40,-60,-88.5";
        QTest::newRow("a fraction of a degree") << "250,10,0.6";
        QTest::newRow("three, nearest first") << "10,-20,12;-150,100,-45;300,-250,75";
    }

    void bulkFindsPartsWhereTheyLie()
    {
        QFETCH(QString, parts);
        const std::vector<Placed> want = placed(parts);
        const Outputs out = bulk(chipPicture(want, 31), {});
        const Tuple& x = out.ctrl.at("MidX");
        const Tuple& y = out.ctrl.at("MidY");
        const Tuple& r = out.ctrl.at("Rotation");
        QCOMPARE(x.length(), want.size());
        QCOMPARE(y.length(), want.size());
        QCOMPARE(r.length(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const QByteArray got = QString("part %1 at %2, %3 turned %4")
                                       .arg(i)
                                       .arg(x.toReal(i))
                                       .arg(y.toReal(i))
                                       .arg(r.toReal(i))
                                       .toUtf8();
            // Along gantry X and Y: a part drawn below the centre lies toward -Y, a turn drawn
            // clockwise on screen is one from +X toward -Y.
            QVERIFY2(std::abs(x.toReal(i) - want[i].dx) < 0.5 && std::abs(y.toReal(i) + want[i].dy) < 0.5,
                     got);
            QVERIFY2(r.toReal(i) >= -90 && r.toReal(i) <= 90, got);
            QVERIFY2(turnApart(r.toReal(i), -want[i].angle) < 1, got);
        }
        QCOMPARE(out.iconic.at("ImgOut").mat().size(), kPicture);
    }

    // Only what a nozzle can take alone is reported: the lone part at 0, 0 stays in every row.
    void bulkLeavesOutPartsItCannotTakeAlone_data()
    {
        QTest::addColumn<QString>("others");
        QTest::addColumn<QString>("args");
        QTest::newRow("two touching side by side") << "200,0,0;200,30,0"
                                                   << "";
        QTest::newRow("two touching end to end") << "-200,100,20;-144,120.4,20"
                                                 << "";
        QTest::newRow("crossing") << "150,-150,0;150,-150,90"
                                  << "";
        QTest::newRow("cut by the window") << "480,0,0"
                                           << "";
        QTest::newRow("a neighbour within the clearance") << "0,200,0;65,200,0"
                                                          << "";
        QTest::newRow("wider clearance asked for") << "0,250,0;100,250,0"
                                                   << "0.7_50";
        QTest::newRow("a speck close by does not hinder") << ""
                                                          << "";
        QTest::newRow("too small a part") << ""
                                          << "";
    }

    void bulkLeavesOutPartsItCannotTakeAlone()
    {
        QFETCH(QString, others);
        QFETCH(QString, args);
        std::vector<Placed> parts = placed(others);
        cv::Mat picture = chipPicture({{0, 0, 15}}, 17);
        const cv::Point2d centre = axes::pictureCentre(kPicture);
        for (const Placed& p : parts)
            synth::drawChip(picture, centre + cv::Point2d(p.dx, p.dy), kChipLength, kChipWidth, p.angle);
        if (QByteArray(QTest::currentDataTag()) == "a speck close by does not hinder")
            synth::drawPart(picture, centre + cv::Point2d(0, 25), 6, 6, 0, 40);
        if (QByteArray(QTest::currentDataTag()) == "too small a part")
            synth::drawChip(picture, centre + cv::Point2d(250, 250), 40, 20, 0);
        const Outputs out = bulk(picture, {{"Args", Tuple(args.toStdString())}});
        const Tuple& x = out.ctrl.at("MidX");
        QCOMPARE(x.length(), std::size_t(1));
        QVERIFY(std::abs(x.toReal(0)) < 1 && std::abs(out.ctrl.at("MidY").toReal(0)) < 1);
        QCOMPARE(out.ctrl.at("Rotation").length(), std::size_t(1));
    }

    void bulkReportsAtMostMax_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("reported");
        QTest::newRow("two of five") << 2 << 2;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("more than there are") << 10 << 5;
        QTest::newRow("none") << 0 << 0;
    }

    void bulkReportsAtMostMax()
    {
        QFETCH(int, max);
        QFETCH(int, reported);
        const std::vector<Placed> parts{{300, 300, 0},
                                        {-100, 0, 10},
                                        {0, 200, 20},
                                        {-350, -300, 30},
                                        {50, 20, 40}};
        const Outputs out = bulk(chipPicture(parts, 5), {{"Max", Tuple(max)}});
        const Tuple& x = out.ctrl.at("MidX");
        QCOMPARE(int(x.length()), reported);
        QCOMPARE(int(out.ctrl.at("Rotation").length()), reported);
        // Nearest the centre first: (50, 20), then (-100, 0).
        if (reported >= 2)
            QVERIFY(std::abs(x.toReal(0) - 50) < 1 && std::abs(x.toReal(1) + 100) < 1);
    }

    void bulkWindowLimitsTheSearch_data()
    {
        QTest::addColumn<double>("roiX");
        QTest::addColumn<double>("roiY");
        QTest::addColumn<int>("reported");
        QTest::newRow("both inside") << 800.0 << 600.0 << 2;
        QTest::newRow("narrow: the far one left out") << 400.0 << 600.0 << 1;
        QTest::newRow("no window: the whole picture") << 0.0 << 0.0 << 2;
        QTest::newRow("empty window") << 1.0 << 1.0 << 0;
    }

    void bulkWindowLimitsTheSearch()
    {
        QFETCH(double, roiX);
        QFETCH(double, roiY);
        QFETCH(int, reported);
        const Outputs out = bulk(chipPicture({{20, 10, 5}, {300, -50, -20}}, 8),
                                 {{"RoiX", Tuple(roiX)}, {"RoiY", Tuple(roiY)}});
        QCOMPARE(int(out.ctrl.at("MidX").length()), reported);
    }

    void bulkEmptyRegionGivesEmptyTuples()
    {
        const Outputs out = bulk(synth::lightPicture(kPicture, 2), {});
        for (const char* n : {"MidX", "MidY", "Rotation"})
            QVERIFY2(out.ctrl.at(n).empty(), n);
        QCOMPARE(out.iconic.at("ImgOut").mat().size(), kPicture);
    }

    void bulkArgumentsAreChecked_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("found"); // -1: the call fails
        QTest::newRow("three values") << "0.5_2_3" << 1;
        QTest::newRow("one value") << "0.5" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("a perfect score asked for") << "1" << 0;
        QTest::newRow("no size tolerance") << "0.5_8_0" << 0;
        QTest::newRow("score above 1") << "50" << -1;
        QTest::newRow("not a number") << "abc" << -1;
        QTest::newRow("text after a number") << "0.5x" << -1;
        QTest::newRow("negative clearance") << "0.5_-2" << -1;
        QTest::newRow("four values") << "0.5_1_2_3" << -1;
        QTest::newRow("trailing separator") << "0.5_" << -1;
    }

    void bulkArgumentsAreChecked()
    {
        QFETCH(QString, args);
        QFETCH(int, found);
        const cv::Mat picture = chipPicture({{0, 0, 0}}, 3);
        const std::map<std::string, Tuple> values{{"Args", Tuple(args.toStdString())}};
        if (found >= 0)
            QCOMPARE(int(bulk(picture, values).ctrl.at("MidX").length()), found);
        else
            QVERIFY_EXCEPTION_THROWN(bulk(picture, values), OperatorError);
    }

    void bulkHighScoreLeavesOutUnlikeParts()
    {
        // A part of the template's area but another shape: a near square.
        cv::Mat picture = chipPicture({{0, 0, 0}}, 12);
        synth::drawPart(picture, axes::pictureCentre(kPicture) + cv::Point2d(200, 0), 42, 42, 0, 40);
        QCOMPARE(bulk(picture, {{"Args", Tuple("0.8")}}).ctrl.at("MidX").length(), std::size_t(1));
    }

    void bulkTemplateMustExist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not installed") << "R9999";
        QTest::newRow("empty") << "";
        QTest::newRow("up a folder") << "../chip";
        QTest::newRow("a path") << "temp/chip";
        QTest::newRow("a control character") << "chip\n";
    }

    void bulkTemplateMustExist()
    {
        QFETCH(QString, name);
        QVERIFY_EXCEPTION_THROWN(bulk(chipPicture({{0, 0, 0}}, 1), {{"Bulk", Tuple(name.toStdString())}}),
                                 OperatorError);
    }

    // ---- fix_stack ----

    // Stacks 10 mm apart show their neighbours' marks at the picture's edges.
    void stackFindsTheMarkNearestTheCentre_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("neighbours");
        QTest::newRow("centred") << 0.0 << 0.0 << false;
        QTest::newRow("off by fractions") << 13.25 << -7.5 << false;
        QTest::newRow("with neighbours") << -21.6 << 30.4 << true;
        QTest::newRow("far off, neighbours") << 120.0 << -160.0 << true;
    }

    void stackFindsTheMarkNearestTheCentre()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, neighbours);
        cv::Mat picture = synth::lightPicture(kPicture, 23);
        const cv::Point2d mark = axes::pictureCentre(kPicture) + cv::Point2d(dx, dy);
        synth::drawMark(picture, mark);
        if (neighbours)
            for (double step : {-600.0, 600.0})
                synth::drawMark(picture, mark + cv::Point2d(0, step));
        const Outputs out = stack(picture);
        QCOMPARE(out["Matched"], 1.0);
        QVERIFY2(std::abs(out["CenterX"] - dx) < 0.5, qPrintable(QString::number(out["CenterX"])));
        // Drawn dy pixels down the picture: -dy along gantry Y.
        QVERIFY2(std::abs(out["CenterY"] + dy) < 0.5, qPrintable(QString::number(out["CenterY"])));
        QCOMPARE(out.iconic.at("ImageOut").mat().size(), kPicture);
    }

    void stackWithoutMarkIsNotMatched()
    {
        cv::Mat picture = synth::lightPicture(kPicture, 6);
        cv::circle(picture, {600, 800}, 70, cv::Scalar(30, 30, 30), cv::FILLED);
        synth::drawChip(picture, {900, 500}, 60, 30, 10);
        const Outputs out = stack(picture);
        QCOMPARE(out["Matched"], 0.0);
        QCOMPARE(out["CenterX"], 0.0);
        QCOMPARE(out["CenterY"], 0.0);
    }

    // ---- ucam_pix_scale, dcam_pix_scale, dcam_ROI ----

    // Scale is the pixels 2 mm of the 1 mm target span: 200 / Scale is the camera's scale setting.
    void scaleMeasuresTheGrid_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("darkDots");
        QTest::newRow("top camera, 1.5") << "ucam_pix_scale" << 100.0 / 1.5 << 0.0 << true;
        QTest::newRow("top camera turned 3 degrees") << "ucam_pix_scale" << 100.0 / 1.5 << 3.0 << true;
        QTest::newRow("top camera turned -20 degrees") << "ucam_pix_scale" << 100.0 / 1.5 << -20.0 << true;
        QTest::newRow("top camera, 2.2") << "ucam_pix_scale" << 100.0 / 2.2 << 1.0 << true;
        QTest::newRow("top camera, light dots") << "ucam_pix_scale" << 60.0 << 0.0 << false;
        QTest::newRow("platform camera, 0.8") << "dcam_pix_scale" << 125.0 << 0.0 << false;
        QTest::newRow("platform camera turned 45 degrees") << "dcam_pix_scale" << 125.0 << 45.0 << false;
        QTest::newRow("platform camera, 1.2") << "dcam_pix_scale" << 100.0 / 1.2 << -7.0 << false;
    }

    void scaleMeasuresTheGrid()
    {
        QFETCH(QString, procedure);
        QFETCH(double, pitch);
        QFETCH(double, degrees);
        QFETCH(bool, darkDots);
        cv::Mat picture = darkDots ? synth::lightPicture(kPicture, 14) : synth::darkPicture(kPicture, 14);
        // More dots than the picture holds: the edge cuts some.
        synth::drawDotGrid(picture, axes::pictureCentre(kPicture) + cv::Point2d(17.3, -9.6), pitch, pitch / 2,
                           int(2000 / pitch), degrees, darkDots ? 30 : 220);
        const double s = scale(procedure.toLatin1().constData(), picture);
        QVERIFY2(std::abs(s - 2 * pitch) < 0.002 * 2 * pitch, qPrintable(QString::number(s)));
    }

    void scaleWithoutGridFails_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::newRow("plain") << "plain";
        QTest::newRow("a few dots") << "few";
        QTest::newRow("parts") << "parts";
    }

    void scaleWithoutGridFails()
    {
        QFETCH(QString, scene);
        cv::Mat picture = synth::lightPicture(kPicture, 19);
        if (scene == "few")
            synth::drawDotGrid(picture, {700, 700}, 60, 30, 2, 0, 30);
        if (scene == "parts")
            for (int i = 0; i < 5; ++i)
                synth::drawChip(picture, cv::Point2d(300 + 150 * i, 500 + 40 * i), 120, 60, 20 * i);
        QVERIFY_EXCEPTION_THROWN(scale("ucam_pix_scale", picture), OperatorError);
    }

    void roiDrawsTheSearchCircle_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("radius");
        QTest::newRow("the seeded circle") << 768 << 768 << 500;
        QTest::newRow("off the centre") << 600 << 900 << 300;
    }

    void roiDrawsTheSearchCircle()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, radius);
        const cv::Mat picture = synth::darkPicture({1536, 1536}, 4);
        const Outputs out = run("dcam_ROI", {{"ImgIn", Image(picture)}},
                                {{"RoiX", Tuple(x)}, {"RoiY", Tuple(y)}, {"Radius", Tuple(radius)}});
        const cv::Mat drawn = out.iconic.at("ImgOut").mat();
        QCOMPARE(drawn.size(), picture.size());
        QCOMPARE(drawn.channels(), 3);
        auto coloured = [&](int px, int py) {
            const cv::Vec3b c = drawn.at<cv::Vec3b>(py, px);
            return c[2] > 150 && c[0] < 100; // the blue of the drawing, not the grey picture
        };
        for (cv::Point p : {cv::Point(x + radius, y), cv::Point(x - radius, y), cv::Point(x, y + radius),
                            cv::Point(x, y - radius)})
            QVERIFY2(coloured(p.x, p.y), qPrintable(QString("%1, %2").arg(p.x).arg(p.y)));
        QVERIFY(!coloured(x + radius / 2, y + radius / 2));
        QVERIFY(!coloured(x + radius + 10, y));
    }

    void chipMeasuresRectangles_data()
    {
        QTest::addColumn<double>("cx");
        QTest::addColumn<double>("cy");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("angle");
        QTest::newRow("level") << 768.0 << 768.0 << 300.0 << 150.0 << 0.0;
        QTest::newRow("a third of a degree") << 760.4 << 771.3 << 300.0 << 150.0 << 0.3;
        QTest::newRow("slightly negative") << 775.7 << 760.2 << 280.0 << 160.0 << -0.4;
        QTest::newRow("12.5 degrees") << 740.0 << 790.5 << 300.0 << 150.0 << 12.5;
        QTest::newRow("44 degrees") << 768.2 << 768.9 << 260.0 << 120.0 << 44.0;
        QTest::newRow("45 degrees") << 771.5 << 766.0 << 260.0 << 120.0 << 45.0;
        QTest::newRow("-30 degrees") << 790.0 << 750.0 << 300.0 << 150.0 << -30.0;
        QTest::newRow("-63 degrees") << 755.3 << 781.8 << 240.0 << 100.0 << -63.0;
        QTest::newRow("90 degrees") << 768.0 << 768.0 << 300.0 << 150.0 << 90.0;
        QTest::newRow("89.6 degrees") << 769.1 << 765.4 << 300.0 << 150.0 << 89.6;
        QTest::newRow("-89.6 degrees") << 766.6 << 770.7 << 300.0 << 150.0 << -89.6;
        QTest::newRow("square at 17 degrees") << 768.0 << 768.0 << 120.0 << 120.0 << 17.0;
        QTest::newRow("small chip") << 700.3 << 820.6 << 60.0 << 30.0 << 8.0;
    }

    void chipMeasuresRectangles()
    {
        QFETCH(double, cx);
        QFETCH(double, cy);
        QFETCH(double, length);
        QFETCH(double, width);
        QFETCH(double, angle);
        cv::Mat picture = synth::darkPicture({1536, 1536}, 7);
        synth::drawPart(picture, {cx, cy}, length, width, angle);
        const Outputs out = chip(picture, 768, 768, 400);
        const QByteArray measured = QString("measured centre %1, %2 size %3 x %4 rotation %5")
                                        .arg(out["MidX"])
                                        .arg(out["MidY"])
                                        .arg(out["Hsize"])
                                        .arg(out["Vsize"])
                                        .arg(out["Rotation"])
                                        .toUtf8();

        QCOMPARE(out["Result"], 1.0);
        QVERIFY2(std::abs(out["MidX"] - cx) < 0.5, measured);
        QVERIFY2(std::abs(out["MidY"] - cy) < 0.5, measured);
        const double rotation = out["Rotation"];
        QVERIFY(rotation > -45 && rotation <= 45);
        const long quarter = std::lround((angle - rotation) / 90.0);
        QVERIFY2(std::abs(angle - rotation - 90.0 * quarter) < 0.2, measured);
        // Hsize is the side nearest to image x: the part's length unless it stands across.
        const double h = quarter % 2 ? width : length, v = quarter % 2 ? length : width;
        QVERIFY2(std::abs(out["Hsize"] - h) < 1.5, measured);
        QVERIFY2(std::abs(out["Vsize"] - v) < 1.5, measured);
        QCOMPARE(out["RefFix"], rotation); // Ref 0
        QCOMPARE(out.iconic.at("ImgOut").mat().size(), picture.size());
    }

    // A last run may draw its result on an input only the call holds: the outputs are those of an
    // ordinary run, and an input someone else still holds is never drawn on.
    void chipLastRunGivesTheSameResults_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("grey");
        QTest::newRow("colour held by the caller") << true << false;
        QTest::newRow("colour held by the call alone") << false << false;
        QTest::newRow("grey held by the call alone") << false << true;
    }

    void chipLastRunGivesTheSameResults()
    {
        QFETCH(bool, held);
        QFETCH(bool, grey);
        cv::Mat picture = synth::darkPicture({1536, 1536}, 7);
        synth::drawPart(picture, {700.3, 820.6}, 300, 140, 12);
        if (grey)
            cv::cvtColor(picture, picture, cv::COLOR_RGB2GRAY);
        const cv::Mat original = picture.clone();
        const std::map<std::string, Tuple> values{{"RoiX", Tuple(768)},
                                                  {"RoiY", Tuple(768)},
                                                  {"Radius", Tuple(400)},
                                                  {"Ref", Tuple(0.0)}};
        const Outputs expected = chip(picture, 768, 768, 400);

        Procedure proc(engine, "dcam_chip_Threshold");
        ProcedureCall call = proc.createCall();
        const Image kept(picture.clone());
        call.setInputIconic("ImgIn", held ? kept : Image(picture.clone()));
        for (const auto& [n, t] : values)
            call.setInputCtrl(n, t);
        call.executeLast();
        for (const std::string& n : proc.outputCtrlNames())
            QCOMPARE(call.outputCtrl(n).toReal(), expected.ctrl.at(n).toReal());
        const cv::Mat out = call.outputIconic("ImgOut").mat(), want = expected.iconic.at("ImgOut").mat();
        QCOMPARE(out.size(), want.size());
        QCOMPARE(out.type(), want.type());
        QCOMPARE(cv::norm(out, want, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(kept.mat(), original, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(picture, original, cv::NORM_INF), 0.0);
    }

    void chipGivesRotationInTermsOfRef_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("ref");
        QTest::newRow("ref 90") << 90.3 << 90.0;
        QTest::newRow("ref -90") << -89.6 << -90.0;
        QTest::newRow("ref 180") << 179.7 << 180.0;
        QTest::newRow("ref 30, part short of it") << 29.2 << 30.0;
        QTest::newRow("ref 0") << 0.2 << 0.0;
    }

    void chipGivesRotationInTermsOfRef()
    {
        QFETCH(double, angle);
        QFETCH(double, ref);
        cv::Mat picture = synth::darkPicture({1536, 1536}, 3);
        synth::drawPart(picture, {768, 768}, 300, 150, angle);
        const Outputs out = chip(picture, 768, 768, 400, ref);
        QCOMPARE(out["Result"], 1.0);
        QVERIFY2(std::abs(out["RefFix"] - angle) < 0.2, qPrintable(QString::number(out["RefFix"])));
        QVERIFY(std::abs(out["Rotation"] - wrap90(angle)) < 0.2);
    }

    void chipFindsNoPart_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::newRow("nothing in the picture") << "empty";
        QTest::newRow("part outside the circle") << "outside";
        QTest::newRow("part cut by the circle") << "cut";
        QTest::newRow("a speck") << "speck";
        QTest::newRow("circle outside the picture") << "off";
    }

    void chipFindsNoPart()
    {
        QFETCH(QString, scene);
        cv::Mat picture = synth::darkPicture({1536, 1536}, 11);
        double roiX = 768;
        if (scene == "outside")
            synth::drawPart(picture, {1350, 1350}, 200, 100, 10);
        if (scene == "cut")
            synth::drawPart(picture, {768 + 380, 768}, 200, 100, 0);
        if (scene == "speck")
            synth::drawPart(picture, {768, 768}, 5, 4, 0);
        if (scene == "off")
            synth::drawPart(picture, {768, 768}, 200, 100, 0), roiX = 5000;
        const Outputs out = chip(picture, roiX, 768, 400);
        QCOMPARE(out["Result"], 0.0);
        for (const char* n : {"MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
            QCOMPARE(out[n], 0.0);
        QCOMPARE(out.iconic.at("ImgOut").mat().size(), picture.size());
    }

    void chipWithoutRadiusSearchesWholePicture()
    {
        cv::Mat picture = synth::darkPicture({1536, 1536}, 5);
        synth::drawPart(picture, {300.5, 1200.25}, 200, 100, -5);
        const Outputs out = chip(picture, 0, 0, 0);
        QCOMPARE(out["Result"], 1.0);
        QVERIFY(std::abs(out["MidX"] - 300.5) < 0.5 && std::abs(out["MidY"] - 1200.25) < 0.5);
    }

    void matchFindsShiftedMark_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("centred") << 0.0 << 0.0;
        QTest::newRow("small") << 37.0 << -12.0;
        QTest::newRow("far") << -250.0 << 300.0;
        QTest::newRow("along x") << 611.0 << -5.0;
        QTest::newRow("half pixels") << 12.5 << -7.5;
        QTest::newRow("one pixel") << 1.0 << 1.0;
    }

    void matchFindsShiftedMark()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        cv::Mat picture = synth::lightPicture(kRaw, 21);
        const cv::Point2d centre = axes::pictureCentre(kRaw);
        synth::drawMark(picture, centre + cv::Point2d(dx, dy));
        const Outputs out = match(picture, synth::markTemplate(200));
        QCOMPARE(out["Matched"], 1.0);
        QVERIFY2(std::abs(out["CenterX"] - dx) < 0.3, qPrintable(QString::number(out["CenterX"])));
        // Drawn dy pixels down the picture: -dy along gantry Y.
        QVERIFY2(std::abs(out["CenterY"] + dy) < 0.3, qPrintable(QString::number(out["CenterY"])));
        QCOMPARE(out.iconic.at("ImageOut").mat().size(), kRaw);
    }

    void matchWithoutMarkIsNotMatched()
    {
        cv::Mat picture = synth::lightPicture(kRaw, 4);
        cv::circle(picture, {900, 700}, 70, cv::Scalar(30, 30, 30), cv::FILLED); // something else dark
        const Outputs out = match(picture, synth::markTemplate(200));
        QCOMPARE(out["Matched"], 0.0);
        QCOMPARE(out["CenterX"], 0.0);
        QCOMPARE(out["CenterY"], 0.0);
    }

    // A look-alike beside the mark the camera was sent to. A pad drawn crisper than the mark scores
    // better: the mark nearest the centre is taken whatever the pad scores; two places about as near
    // the centre (the second less than 1.5 times as far) match nothing. A ring of the mark's shape
    // alone, or with a dot, reaches MinScore but matches the shape far worse than the mark: it is
    // passed over however near it lies. What a camera adds (noise, blur) changes none of this: a
    // grainy mark that scores far below a crisp pad is still the mark at the centre, and a faint mark
    // that scores little above a bold ring is still the only place of the mark's whole shape. The
    // board's fine structure is no camera noise: a look-alike on a print texture or a hatched pour
    // scores as far below a crisp mark as it is seen to, however fine the structure. A mark printed
    // too small to come within the margin of a full-size pad is passed over like a ring, and the pad
    // is what the procedure finds: only where the camera was sent can tell them (the search refuses a
    // place that far from where the board's other marks put it).
    void matchTakesNearestOfLookAlikes_data()
    {
        QTest::addColumn<QPointF>("markAt");
        QTest::addColumn<QPointF>("padAt");
        QTest::addColumn<QString>("lookAlike");
        QTest::addColumn<QString>("takes"); // "mark", "look-alike" or "none"
        QTest::addColumn<Frame>("frame");
        const Frame clean;
        QTest::newRow("pad right") << QPointF(31, 0) << QPointF(204, 0) << "pad" << "mark" << clean;
        QTest::newRow("pad left, aimed toward it") << QPointF(-31, 4) << QPointF(-204, 4) << "pad" << "mark" << clean;
        QTest::newRow("pad above") << QPointF(12, -28) << QPointF(12, -201) << "pad" << "mark" << clean;
        QTest::newRow("pad below, farther") << QPointF(-20, 22) << QPointF(-20, 322) << "pad" << "mark" << clean;
        QTest::newRow("pad across the centre") << QPointF(31, 0) << QPointF(-173, 0) << "pad" << "mark" << clean;
        QTest::newRow("pad diagonal") << QPointF(25, 18) << QPointF(240, 233) << "pad" << "mark" << clean;
        QTest::newRow("mark far, pad twice as far") << QPointF(150, 0) << QPointF(-310, 0) << "pad" << "mark" << clean;
        QTest::newRow("just apart enough") << QPointF(0, 160) << QPointF(0, -250) << "pad" << "mark" << clean;
        QTest::newRow("equally near") << QPointF(110, 0) << QPointF(-110, 0) << "pad" << "none" << clean;
        QTest::newRow("pad a little nearer") << QPointF(0, 140) << QPointF(0, -125) << "pad" << "none" << clean;
        QTest::newRow("within 1.5 times") << QPointF(-120, 0) << QPointF(0, 170) << "pad" << "none" << clean;
        QTest::newRow("ring nearer, within 1.5 times") << QPointF(315, 0) << QPointF(0, -228) << "ring" << "mark" << clean;
        QTest::newRow("ring near, mark far beyond") << QPointF(-140, 330) << QPointF(60, 0) << "ring" << "mark" << clean;
        // A camera's noise (grey levels) and blur (pixels); a grainy mark; a faint mark.
        QTest::newRow("grainy mark at the centre, pad near, noise 5") << QPointF(5, -3) << QPointF(-168, -3) << "pad"
                                                                      << "mark" << Frame{70, 30, 5, 1};
        QTest::newRow("grainy mark at the centre, pad near, noise 10") << QPointF(5, -3) << QPointF(-168, -3) << "pad"
                                                                       << "mark" << Frame{70, 30, 10, 1.5};
        QTest::newRow("grainy mark, pads about as near, noise 10") << QPointF(110, 0) << QPointF(-110, 0) << "pad"
                                                                   << "none" << Frame{70, 30, 10, 1.5};
        QTest::newRow("faint mark far, ring and disc nearer, noise 5") << QPointF(315, 0) << QPointF(0, -228)
                                                                       << "ring and disc" << "mark" << Frame{0, 160, 5, 1};
        QTest::newRow("faint mark far, ring and disc nearer, noise 10")
            << QPointF(315, 0) << QPointF(0, -228) << "ring and disc" << "mark" << Frame{0, 145, 10, 1.5};
        // The board's fine structure under the look-alike (grey levels, cell pixels); a mark printed small.
        QTest::newRow("ring and disc on a print texture, mark farther")
            << QPointF(400, 0) << QPointF(0, -228) << "ring and disc" << "mark" << Frame{0, 30, 0, 0, 6, 1};
        QTest::newRow("ring and disc on a hatched pour, mark farther")
            << QPointF(400, 0) << QPointF(0, -228) << "ring and disc" << "mark" << Frame{0, 30, 0, 0, 6, 1, true};
        QTest::newRow("ring and disc on a coarser texture, mark farther")
            << QPointF(400, 0) << QPointF(0, -228) << "ring and disc" << "mark" << Frame{0, 30, 0, 0, 10, 2};
        QTest::newRow("ring and disc on a strong texture, within 1.5 times")
            << QPointF(315, 0) << QPointF(0, -228) << "ring and disc" << "mark" << Frame{0, 30, 0, 0, 15, 1};
        QTest::newRow("ring on a print texture, mark farther")
            << QPointF(400, 0) << QPointF(0, -228) << "ring" << "mark" << Frame{0, 30, 0, 0, 6, 1};
        QTest::newRow("mark printed small at the centre, full-size pad near")
            << QPointF(5, 0) << QPointF(5, -200) << "pad" << "look-alike" << Frame{0, 30, 2, 0, 0, 1, false, 0.95};
        QTest::newRow("mark printed a little small at the centre, full-size pad near")
            << QPointF(5, 0) << QPointF(5, -200) << "pad" << "mark" << Frame{0, 30, 2, 0, 0, 1, false, 0.97};
    }

    void matchTakesNearestOfLookAlikes()
    {
        QFETCH(QPointF, markAt);
        QFETCH(QPointF, padAt);
        QFETCH(QString, lookAlike);
        QFETCH(QString, takes);
        QFETCH(Frame, frame);
        const cv::Point2d mark(markAt.x(), markAt.y()), pad(padAt.x(), padAt.y());
        const cv::Point2d centre = axes::pictureCentre(kRaw);
        cv::Mat picture = synth::lightPicture(kRaw, 23);
        synth::drawMark(picture, centre + mark, frame.ink, frame.scale);
        if (lookAlike == "ring")
            synth::drawMarkRing(picture, centre + pad);
        else if (lookAlike == "ring and disc")
            synth::drawRingAndDisc(picture, centre + pad);
        else
            synth::drawMark(picture, centre + pad);
        if (frame.texture > 0)
            synth::drawTexture(picture, cv::Rect(cv::Point(centre + pad) - cv::Point(110, 110), cv::Size(220, 220)),
                               frame.texture, frame.cell, frame.hatch);
        if (frame.blur > 0)
            cv::GaussianBlur(picture, picture, cv::Size(), frame.blur);
        // The grain lies on the mark alone; the camera's noise on the whole frame, the same grey in
        // every channel.
        const cv::Rect markBox(cv::Point(centre + mark) - cv::Point(100, 100), cv::Size(200, 200));
        cv::Mat noise(markBox.size(), CV_16SC3);
        cv::randn(noise, 0, frame.grain);
        cv::add(picture(markBox), noise, picture(markBox), cv::noArray(), CV_8UC3);
        if (frame.noise > 0) {
            cv::Mat grey(kRaw, CV_16S), three;
            cv::RNG(7).fill(grey, cv::RNG::NORMAL, 0, frame.noise);
            cv::merge(std::vector<cv::Mat>(3, grey), three);
            cv::add(picture, three, picture, cv::noArray(), CV_8UC3);
        }
        const cv::Mat templ = synth::markTemplate(200);

        // The fixture holds, on the scores as seen in grey: the pad alone would win on score, over the
        // grainy mark by more than the margin of 0.15, and over a mark printed small; a ring reaches
        // MinScore (0.7) but matches much worse than a mark seen clearly (on its texture too), and about
        // as well as a faint mark (within the margin).
        cv::Mat score, grey, greyTempl;
        cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
        cv::cvtColor(templ, greyTempl, cv::COLOR_RGB2GRAY);
        cv::matchTemplate(grey, greyTempl, score, cv::TM_CCOEFF_NORMED);
        const auto scoreAt = [&](cv::Point2d at) {
            double top;
            const cv::Point corner(centre + at - cv::Point2d(99.5, 99.5));
            cv::minMaxLoc(score(cv::Rect(corner - cv::Point(2, 2), cv::Size(5, 5))), nullptr, &top);
            return top;
        };
        const double markScore = scoreAt(mark), padScore = scoreAt(pad);
        const bool hard = frame.noise > 0;
        bool fixture = markScore >= 0.7 && padScore >= 0.7;
        if (frame.scale < 1) // the mark printed small scores below the pad
            fixture = fixture && padScore > markScore;
        else if (frame.texture > 0) // the look-alike on its texture scores clearly worse, as seen
            fixture = fixture && padScore < markScore - 0.2;
        else if (lookAlike == "pad")
            fixture = fixture && padScore > markScore + (hard ? 0.15 : 0) && (hard || markScore > 0.8);
        else
            fixture = fixture && (hard ? padScore > markScore - 0.15 : padScore < markScore - 0.2);
        QVERIFY2(fixture, qPrintable(QString("look-alike %1, mark %2").arg(padScore).arg(markScore)));

        const Outputs out = match(picture, templ);
        QCOMPARE(out["Matched"], takes == "none" ? 0.0 : 1.0);
        const cv::Point2d want = takes == "mark"         ? axes::ucamToGantry(mark)
                                 : takes == "look-alike" ? axes::ucamToGantry(pad)
                                                         : cv::Point2d();
        QVERIFY2(std::abs(out["CenterX"] - want.x) < 0.5 && std::abs(out["CenterY"] - want.y) < 0.5,
                 qPrintable(QString("%1, %2").arg(out["CenterX"]).arg(out["CenterY"])));
    }

    // Every place that reaches MinScore is listed, best first, with its offset as CenterX, CenterY and
    // the score it is weighed by, whichever place the procedure took and whether it took one: a pad
    // drawn like the mark scores like it; the ring of the mark's shape lists far below it.
    void matchListsEveryPlace_data()
    {
        QTest::addColumn<QPointF>("markAt");
        QTest::addColumn<QPointF>("otherAt");
        QTest::addColumn<QString>("other"); // "pad" or "ring"
        QTest::newRow("pad beside the mark") << QPointF(31, 0) << QPointF(204, 0) << "pad";
        QTest::newRow("pad about as near, nothing taken") << QPointF(110, 0) << QPointF(-110, 0) << "pad";
        QTest::newRow("ring beside the mark") << QPointF(31, 0) << QPointF(0, -228) << "ring";
    }

    void matchListsEveryPlace()
    {
        QFETCH(QPointF, markAt);
        QFETCH(QPointF, otherAt);
        QFETCH(QString, other);
        const cv::Point2d mark(markAt.x(), markAt.y()), at(otherAt.x(), otherAt.y());
        const cv::Point2d centre = axes::pictureCentre(kRaw);
        cv::Mat picture = synth::lightPicture(kRaw, 23);
        synth::drawMark(picture, centre + mark);
        if (other == "ring")
            synth::drawMarkRing(picture, centre + at);
        else
            synth::drawMark(picture, centre + at);
        const Outputs out = match(picture, synth::markTemplate(200));
        const Tuple xs = out.ctrl.at("PlacesX"), ys = out.ctrl.at("PlacesY"), scores = out.ctrl.at("Scores");
        QCOMPARE(scores.length(), size_t(2));
        QCOMPARE(xs.length(), size_t(2));
        QCOMPARE(ys.length(), size_t(2));
        QVERIFY(scores.toReal(0) >= scores.toReal(1));
        const auto scoreAt = [&](cv::Point2d drawn) {
            const cv::Point2d want = axes::ucamToGantry(drawn);
            for (std::size_t i = 0; i < scores.length(); ++i)
                if (std::abs(xs.toReal(i) - want.x) < 0.5 && std::abs(ys.toReal(i) - want.y) < 0.5)
                    return scores.toReal(i);
            return -1.0;
        };
        const double markScore = scoreAt(mark), otherScore = scoreAt(at);
        QVERIFY2(markScore > 0.9 && otherScore >= 0.7,
                 qPrintable(QString("%1, %2").arg(markScore).arg(otherScore)));
        if (other == "ring")
            QVERIFY2(otherScore < markScore - 0.2,
                     qPrintable(QString("%1, %2").arg(markScore).arg(otherScore)));
        else
            QVERIFY2(std::abs(otherScore - markScore) < 0.02,
                     qPrintable(QString("%1, %2").arg(markScore).arg(otherScore)));
    }

    void matchRejectsTemplateLargerThanPicture()
    {
        QVERIFY_EXCEPTION_THROWN(match(synth::lightPicture({100, 100}, 1), synth::markTemplate(200)),
                                 OperatorError);
    }

    // Where a bright dot of the raw frame lands in the processed picture, against the geometry
    // that the simulator's cameras render by.
    void rotatePlacesPixelsAsDocumented_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("tolerance");
        for (const char* p : {"ucam_rotate", "dcam_rotate"}) {
            QTest::addRow("%s 0", p) << p << 0.0 << 0.01;
            QTest::addRow("%s 90", p) << p << 90.0 << 0.01;
            QTest::addRow("%s -90", p) << p << -90.0 << 0.01;
            QTest::addRow("%s 180", p) << p << 180.0 << 0.01;
            QTest::addRow("%s 30", p) << p << 30.0 << 0.75;
            QTest::addRow("%s -12.5", p) << p << -12.5 << 0.75;
        }
    }

    void rotatePlacesPixelsAsDocumented()
    {
        QFETCH(QString, procedure);
        QFETCH(double, rotation);
        QFETCH(double, tolerance);
        const bool top = procedure == "ucam_rotate";
        const axes::PictureGeometry g =
            top ? axes::ucamGeometry(kRaw, rotation) : axes::dcamGeometry(kRaw, rotation);
        const cv::Point2d centre = axes::pictureCentre(g.picture);
        for (cv::Point2d offset : {cv::Point2d(150, -90), cv::Point2d(-300, 220), cv::Point2d(0, 0)}) {
            const cv::Point2d want = centre + offset;
            const cv::Point2d raw = g.toRaw(want);
            cv::Mat frame(kRaw, CV_8UC3, cv::Scalar::all(0));
            cv::rectangle(frame, cv::Rect(cvRound(raw.x) - 2, cvRound(raw.y) - 2, 5, 5), cv::Scalar::all(255),
                          cv::FILLED);
            const cv::Mat out = rotate(procedure.toStdString(), frame, rotation);
            QCOMPARE(out.size(), g.picture);
            cv::Mat grey;
            cv::cvtColor(out, grey, cv::COLOR_RGB2GRAY);
            const cv::Moments m = cv::moments(grey, true);
            QVERIFY(m.m00 > 0);
            const cv::Point2d got(m.m10 / m.m00, m.m01 / m.m00);
            const cv::Point2d expected = g.toPicture(cv::Point2d(cvRound(raw.x), cvRound(raw.y)));
            QVERIFY2(
                cv::norm(got - expected) <= tolerance,
                qPrintable(
                    QString("got %1,%2 want %3,%4").arg(got.x).arg(got.y).arg(expected.x).arg(expected.y)));
        }
    }

    // The written convention, in numbers: with no rotation setting the top camera's frame is
    // turned half round and the bottom camera's frame mirrored top to bottom.
    void geometryAtZeroRotation()
    {
        const axes::PictureGeometry top = axes::ucamGeometry(kRaw, 0);
        QCOMPARE(top.toPicture({1000, 700}), cv::Point2d(2047 - 1000 - 324, 1535 - 700 - 68));
        QCOMPARE(top.toPicture({1023.5, 767.5}), cv::Point2d(699.5, 699.5));
        const axes::PictureGeometry bottom = axes::dcamGeometry(kRaw, 0);
        QCOMPARE(bottom.toPicture({1000, 700}), cv::Point2d(1000 - 256, 1535 - 700));
        QCOMPARE(bottom.toPicture({1023.5, 767.5}), cv::Point2d(767.5, 767.5));
    }

    // A mark at a known gantry offset from the top camera, rendered the way the axis convention
    // says a camera sees it (the machine as from above, +Y up), comes back from ucam_rotate and
    // match_temp as that offset.
    void topCameraOffsetFollowsGantryAxes_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("gantryX");
        QTest::addColumn<double>("gantryY");
        QTest::newRow("mark at +X") << 0.0 << 120.0 << 0.0;
        QTest::newRow("mark at +Y") << 0.0 << 0.0 << 80.0;
        QTest::newRow("mark at -X -Y") << 0.0 << -200.0 << -150.0;
        QTest::newRow("camera turned 90") << 90.0 << 60.0 << -40.0;
    }

    void topCameraOffsetFollowsGantryAxes()
    {
        QFETCH(double, rotation);
        QFETCH(double, gantryX);
        QFETCH(double, gantryY);
        const axes::PictureGeometry g = axes::ucamGeometry(kRaw, rotation);
        // Right of the centre for +X, above it for +Y.
        const cv::Point2d raw = g.toRaw(axes::pictureCentre(g.picture) + cv::Point2d(gantryX, -gantryY));
        cv::Mat frame = synth::lightPicture(kRaw, 9);
        // The mark as the camera sees it: the template turned like the frame is (half a turn
        // and the camera's rotation), so that it stands upright in the processed picture.
        cv::Mat turnedTemplate;
        const cv::Matx23d back = g.pictureToRaw;
        const cv::Mat mark = synth::markTemplate(240);
        cv::Mat pasteM = (cv::Mat_<double>(2, 3) << back(0, 0), back(0, 1), 0, back(1, 0), back(1, 1), 0);
        const cv::Point2d mc((mark.cols - 1) / 2.0, (mark.rows - 1) / 2.0);
        pasteM.at<double>(0, 2) = raw.x - (back(0, 0) * mc.x + back(0, 1) * mc.y);
        pasteM.at<double>(1, 2) = raw.y - (back(1, 0) * mc.x + back(1, 1) * mc.y);
        cv::warpAffine(mark, frame, pasteM, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);

        const cv::Mat picture = rotate("ucam_rotate", frame, rotation);
        const Outputs out = match(picture, synth::markTemplate(200));
        QCOMPARE(out["Matched"], 1.0);
        QVERIFY2(std::abs(out["CenterX"] - gantryX) < 0.6, qPrintable(QString::number(out["CenterX"])));
        QVERIFY2(std::abs(out["CenterY"] - gantryY) < 0.6, qPrintable(QString::number(out["CenterY"])));
    }

    // A part held off the nozzle axis and turned by the nozzle, rendered as the bottom camera
    // sees it (mirrored), comes back from dcam_rotate and dcam_chip_Threshold in gantry terms.
    void bottomCameraFollowsGantryAxes()
    {
        const axes::PictureGeometry g = axes::dcamGeometry(kRaw, 0);
        const cv::Point2d axis = axes::pictureCentre(g.picture);
        const cv::Point2d partOffset(35, -20); // gantry X, Y in pixels
        const double nozzleAngle = 10;         // from +X toward +Y
        // In the raw frame the picture is mirrored: y and angles change sign.
        cv::Mat frame = synth::darkPicture(kRaw, 13);
        synth::drawPart(frame, g.toRaw(axis + partOffset), 200, 100, -nozzleAngle);

        const cv::Mat picture = rotate("dcam_rotate", frame, 0);
        const Outputs out = chip(picture, axis.x, axis.y, 500);
        QCOMPARE(out["Result"], 1.0);
        QVERIFY(std::abs(out["MidX"] - axis.x - partOffset.x) < 0.6);
        QVERIFY(std::abs(out["MidY"] - axis.y - partOffset.y) < 0.6);
        QVERIFY2(std::abs(out["Rotation"] - nozzleAngle) < 0.2, qPrintable(QString::number(out["Rotation"])));
    }
};

QTEST_GUILESS_MAIN(TestVisionProcedures)
#include "test_vision_procedures.moc"
