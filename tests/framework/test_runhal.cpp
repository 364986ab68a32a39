// RunHal: engine set-up, image conversions, the procedure call and its input conversion table,
// failures, and the installed camera procedures reached the way the program calls them.
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "runhal.h"
#include "vision/builtin.h"
#include "vision/error.h"

#include "logcapture.h"

using testkit::LogCapture;

namespace {

// A test picture with pure red, green and blue in its first three pixels and noise elsewhere.
// Odd width, so Qt pads its rows and packed rows differ from Qt's.
QImage colourPicture()
{
    // A width of 37 gives 111 bytes of pixels per row; Qt pads each row to a multiple of 4 bytes
    // (112), so bytesPerLine differs from width * 3.
    QImage image(37, 23, QImage::Format_RGB888);
    // The view wraps the QImage's own bits with Qt's row stride, so randu writes noise straight
    // into the picture without a copy and leaves the padding alone.
    cv::Mat view(image.height(), image.width(), CV_8UC3, image.bits(), std::size_t(image.bytesPerLine()));
    cv::randu(view, 0, 256);
    // Set after the noise, so the first three pixels stay pure red, green and blue for the
    // colour-order checks.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    return image;
}

// Gives the name of the type a variant holds, used to check that callProc stored HObject or HTuple
// under a key.
QString typeName(const QVariant& v)
{
    return QString::fromLatin1(v.typeName());
}

}  // namespace

class TestRunHal : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes a procedure description into the temporary directory that loadExtLib reads. A failed
    // QVERIFY here leaves only this helper, not the calling test.
    void writeProc(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name + ".proc"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(RunHal::runHalSolo);
        QVERIFY(dir.isValid());
        using vision::Context;
        using vision::Tuple;
        // Echoes what reached its inputs: the control value and its kind, and the image.
        vision::registerBuiltin({"probe_kinds", {{"Img"}, {"Val"}, {"ImgOut"}, {"ValOut", "Kind"}}, [](Context& c) {
                                     const Tuple v = c.control("Val");
                                     c.setIconic("ImgOut", c.iconic("Img"));
                                     c.setControl("ValOut", v);
                                     c.setControl("Kind", Tuple(!c.isSet("Val") ? "unset" : Tuple::kindName(v.kind())));
                                 }});
        // Produces its first two outputs but not the third.
        vision::registerBuiltin({"probe_half", {{}, {}, {"A"}, {"B", "C"}}, [](Context& c) {
                                     c.setIconic("A", vision::Object(cv::Mat(2, 2, CV_8U, cv::Scalar(1))));
                                     c.setControl("B", Tuple(7));
                                 }});
        // The output is set before the throw, so the test can see whether a value from a failed
        // body reaches the caller.
        vision::registerBuiltin({"probe_throw", {{}, {}, {}, {"Out"}}, [](Context& c) {
                                     c.setControl("Out", Tuple(1));
                                     throw vision::OperatorError("the probe gave up");
                                 }});
        // Each .proc file declares the same parameters, in the same roles, as the builtin
        // registered above under that name.
        writeProc("probe_kinds", "procedure probe_kinds\ninput iconic Img\ninput control Val\n"
                                 "output iconic ImgOut\noutput control ValOut Kind\n");
        writeProc("probe_half", "procedure probe_half\noutput iconic A\noutput control B C\n");
        writeProc("probe_throw", "procedure probe_throw\noutput control Out\n");

        LogCapture log;
        RunHal::loadExtLib(dir.path());
        // The expected log line gives the count 3 and the names in bracketed alphabetical order.
        QVERIFY2(log.has(QStringLiteral("Halcon Engine load extern procedure from %1 - 3  : [probe_half] "
                                        "[probe_kinds] [probe_throw]").arg(dir.path())),
                 qPrintable(log.all()));
    }

    void engineIsSetUpAtStart()
    {
        vision::Engine& e = RunHal::engine();
        QCOMPARE(e.attribute("docu_language").toText(), std::string("zh_CN"));
        QCOMPARE(e.attribute("execute_procedures_jit_compiled").toInt(), std::int64_t(1));
        QCOMPARE(e.system("temporary_mem_cache").toText(), std::string("false"));
        const std::vector<std::string> names = e.procedureNames();
        // Each of these installed procedures must appear exactly once among the engine's procedure
        // names.
        for (const char* n : {"ucam_rotate", "dcam_rotate", "match_temp", "dcam_chip_Threshold"})
            QVERIFY2(std::count(names.begin(), names.end(), n) == 1, n);
        // The names "HObject" and "HTuple" must resolve to the registered metatypes, so QVariant
        // can carry engine values by those names.
        QCOMPARE(QMetaType::type("HObject"), qMetaTypeId<HObject>());
        QCOMPARE(QMetaType::type("HTuple"), qMetaTypeId<HTuple>());
    }

    void loadingADirectoryAgainBringsNothingNew()
    {
        LogCapture log;
        // Loading the same directory a second time reports a count of 0, as the three procedures
        // are already known.
        RunHal::loadExtLib(dir.path());
        QVERIFY2(log.has(QStringLiteral("from %1 - 0  :").arg(dir.path())), qPrintable(log.all()));
    }

    void conversionRoundTripKeepsColours_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("keepsRed");
        QTest::newRow("RGB888") << int(QImage::Format_RGB888) << true;
        QTest::newRow("RGB32") << int(QImage::Format_RGB32) << true;
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << true;
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << true;
        QTest::newRow("RGBX8888") << int(QImage::Format_RGBX8888) << true;
        QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << true;
        QTest::newRow("BGR888, outside the old list") << int(QImage::Format_BGR888) << true;
        QTest::newRow("RGB16, outside the old list") << int(QImage::Format_RGB16) << true;
        // Grayscale8 keeps no colour, so its row skips the pixel checks; the full row comparison
        // still runs.
        QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8) << false;
    }

    void conversionRoundTripKeepsColours()
    {
        QFETCH(int, format);
        QFETCH(bool, keepsRed);
        // The picture is first converted to the row's format, so losses of that format, such as
        // RGB16's shorter channels, are in source and in expected alike.
        const QImage source = colourPicture().convertToFormat(QImage::Format(format));
        const HImage h = RunHal::toHimage(source);
        // Whatever the input format, grey included, toHimage gives a three-channel byte image.
        QCOMPARE(h.type(), std::string("byte"));
        QCOMPARE(h.channels(), 3);
        const QImage back = RunHal::toQimage(h);
        QCOMPARE(back.format(), QImage::Format_RGB888);
        QCOMPARE(back.size(), source.size());
        // What Qt itself makes of the picture as red, green, blue and a spare byte.
        const QImage expected = source.convertToFormat(QImage::Format_RGBX8888).convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < back.height(); ++y)
            QVERIFY2(memcmp(back.constScanLine(y), expected.constScanLine(y), std::size_t(3 * back.width())) == 0,
                     qPrintable(QString("row %1").arg(y)));
        if (keepsRed) {
            QCOMPARE(back.pixel(0, 0), qRgb(255, 0, 0));
            QCOMPARE(back.pixel(1, 0), qRgb(0, 255, 0));
            QCOMPARE(back.pixel(2, 0), qRgb(0, 0, 255));
        }
    }

    void greyBecomesEqualChannels()
    {
        QImage grey(5, 3, QImage::Format_Grayscale8);
        grey.fill(77);
        // A grey value set into a Grayscale8 picture is stored as 200, and toHimage copies it into
        // all three channels.
        grey.setPixel(4, 2, qRgb(200, 200, 200));
        const HImage h = RunHal::toHimage(grey);
        QCOMPARE(h.channels(), 3);
        QCOMPARE(h.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(77, 77, 77));
        QCOMPARE(h.mat().at<cv::Vec3b>(2, 4), cv::Vec3b(200, 200, 200));
        // A null QImage gives an engine image with an empty type.
        QVERIFY(RunHal::toHimage(QImage()).type().empty());
    }

    // Rows are read with their real length: a window cut out of a wider picture has rows longer
    // than its width, in the engine's image and in Qt's.
    void toQimageReadsRealRows()
    {
        cv::Mat wideGrey(20, 50, CV_8U), wideColour(20, 50, CV_8UC3);
        cv::randu(wideGrey, 0, 256);
        cv::randu(wideColour, 0, 256);
        // A 37×11 window starting at (3, 2) of a 50-pixel-wide image: its rows lie 50 bytes apart
        // for grey and 150 for colour, while only 37 and 111 belong to the window.
        const cv::Mat grey = wideGrey(cv::Rect(3, 2, 37, 11)), colour = wideColour(cv::Rect(3, 2, 37, 11));

        const QImage g = RunHal::toQimage(HImage(grey));
        QCOMPARE(g.format(), QImage::Format_Grayscale8);
        QCOMPARE(g.size(), QSize(37, 11));
        for (int y = 0; y < 11; ++y)
            QVERIFY(memcmp(g.constScanLine(y), grey.ptr(y), 37) == 0);

        const QImage c = RunHal::toQimage(HImage(colour));
        QCOMPARE(c.format(), QImage::Format_RGB888);
        QCOMPARE(c.size(), QSize(37, 11));
        for (int y = 0; y < 11; ++y)
            QVERIFY(memcmp(c.constScanLine(y), colour.ptr(y), 37 * 3) == 0);
    }

    // The picture given back may share the engine's pixels; it never writes into them, and it stays
    // whole when the engine's image is gone or the memory the engine merely pointed at changes.
    void toQimageKeepsItsOwnPixels_data()
    {
        QTest::addColumn<int>("cvType");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("foreign");
        QTest::newRow("colour") << CV_8UC3 << 8 << false;
        QTest::newRow("grey") << CV_8UC1 << 8 << false;
        QTest::newRow("colour, rows of odd length") << CV_8UC3 << 7 << false;
        QTest::newRow("grey, rows of odd length") << CV_8UC1 << 7 << false;
        QTest::newRow("colour in someone else's memory") << CV_8UC3 << 8 << true;
        QTest::newRow("grey in someone else's memory") << CV_8UC1 << 8 << true;
    }

    void toQimageKeepsItsOwnPixels()
    {
        QFETCH(int, cvType);
        QFETCH(int, width);
        QFETCH(bool, foreign);
        // Sized exactly width * 5 rows * channels; used only in the foreign rows, where the mat
        // does not own its pixels.
        std::vector<uchar> memory(std::size_t(width) * 5 * CV_MAT_CN(cvType));
        // With foreign set, the mat wraps the vector without copying; otherwise it allocates its
        // own buffer.
        cv::Mat pixels = foreign ? cv::Mat(5, width, cvType, memory.data()) : cv::Mat(5, width, cvType);
        cv::randu(pixels, 0, 256);
        const cv::Mat original = pixels.clone();
        const std::size_t rowBytes = std::size_t(width) * pixels.channels();
        auto engineImage = std::make_unique<HImage>(pixels);
        const QImage kept = RunHal::toQimage(*engineImage);
        // Two pictures from the same engine image: writing into picture must change neither the
        // engine's pixels nor kept.
        QImage picture = RunHal::toQimage(*engineImage);
        picture.setPixel(0, 0, qRgb(1, 2, 3));
        picture.setPixel(width - 1, 4, qRgb(4, 5, 6));
        // A NORM_INF distance of 0 means no byte of the engine image changed.
        QVERIFY(cv::norm(engineImage->mat(), original, cv::NORM_INF) == 0);
        // Then the engine image and the mat are dropped and the foreign memory is filled with 9s;
        // kept must still hold the original rows.
        engineImage.reset();
        pixels.release();
        std::fill(memory.begin(), memory.end(), uchar(9));
        for (int y = 0; y < 5; ++y)
            QVERIFY2(memcmp(kept.constScanLine(y), original.ptr(y), rowBytes) == 0,
                     qPrintable(QString("row %1").arg(y)));
    }

    void toQimageGivesNullForOtherImages_data()
    {
        QTest::addColumn<int>("cvType");
        QTest::addColumn<bool>("logged");
        // Real and 16-bit images give a null picture without logging; byte images with two or four
        // channels give a null picture and a line containing "RunHal toQimage".
        QTest::newRow("real") << CV_32FC1 << false;
        QTest::newRow("16-bit") << CV_16UC1 << false;
        QTest::newRow("real colour") << CV_32FC3 << false;
        QTest::newRow("two byte channels") << CV_8UC2 << true;
        QTest::newRow("four byte channels") << CV_8UC4 << true;
    }

    void toQimageGivesNullForOtherImages()
    {
        QFETCH(int, cvType);
        QFETCH(bool, logged);
        LogCapture log;
        QVERIFY(RunHal::toQimage(HImage(cv::Mat(9, 7, cvType, cv::Scalar::all(3)))).isNull());
        QCOMPARE(log.has("RunHal toQimage"), logged);
        // A default-constructed engine image also gives a null picture.
        QVERIFY(RunHal::toQimage(HImage()).isNull());
    }

    void callProcSetsInputsByKind_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("kind");  // as the procedure saw it
        QTest::addColumn<QString>("text");  // the first element written out
        QTest::newRow("true") << QVariant(true) << "integer" << "1";
        QTest::newRow("false") << QVariant(false) << "integer" << "0";
        QTest::newRow("int") << QVariant(-5) << "integer" << "-5";
        QTest::newRow("uint") << QVariant(7u) << "integer" << "7";
        // 4000000000 − 4294967296 = −294967296: the unsigned value reaches the procedure as a
        // 32-bit signed integer.
        QTest::newRow("uint above int") << QVariant(4000000000u) << "integer" << "-294967296";
        QTest::newRow("double") << QVariant(2.5) << "real" << "2.5";
        QTest::newRow("text") << QVariant(QStringLiteral("Threshold")) << "string" << "Threshold";
        // A tuple is passed on as it is; its first element, 4, is written out, and its kind is
        // integer.
        QTest::newRow("tuple") << QVariant::fromValue(HTuple{std::int64_t(4), 0.5}) << "integer" << "4";
        // These four types are outside callProc's conversion table, so Val stays unset and ValOut
        // comes back empty.
        QTest::newRow("64-bit integer") << QVariant(qint64(3)) << "unset" << "";
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << "unset" << "";
        QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << "unset" << "";
        QTest::newRow("image as control") << QVariant(QImage(2, 2, QImage::Format_RGB32)) << "unset" << "";
        QTest::newRow("no entry") << QVariant() << "unset" << "";
    }

    void callProcSetsInputsByKind()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QVariantMap params;
        // In the "no entry" row Val is left out of the map altogether.
        if (value.isValid())
            params["Val"] = value;
        QVERIFY(RunHal::callProc("probe_kinds", params));
        // Outputs come back as HTuple values in the same map, under the procedure's output names.
        QCOMPARE(QString::fromStdString(params["Kind"].value<HTuple>().toText()), kind);
        const HTuple out = params["ValOut"].value<HTuple>();
        QCOMPARE(out.empty() ? QString() : QString::fromStdString(out.toText()), text);
    }

    void callProcSetsImageInputs()
    {
        // A QImage under an iconic input is converted, so the 4×3 RGB32 picture arrives as a
        // three-channel image 4 wide.
        QVariantMap params{{"Img", QImage(4, 3, QImage::Format_RGB32)}};
        QVERIFY(RunHal::callProc("probe_kinds", params));
        const HImage fromQt = params["ImgOut"].value<HObject>();
        QCOMPARE(fromQt.channels(), 3);
        QCOMPARE(fromQt.width(), 4);

        const HObject object(cv::Mat(6, 6, CV_8U, cv::Scalar(9)));
        params = {{"Img", QVariant::fromValue(object)}};
        QVERIFY(RunHal::callProc("probe_kinds", params));
        // An HObject is passed without conversion: the output shares the input's pixel data
        // pointer.
        QCOMPARE(params["ImgOut"].value<HObject>().mat().data, object.mat().data);  // the same object

        // A value that is neither a QImage nor an HObject leaves the input uninitialised, and the
        // call still succeeds.
        params = {{"Img", QStringLiteral("not an image")}};
        QVERIFY(RunHal::callProc("probe_kinds", params));
        QVERIFY(!params["ImgOut"].value<HObject>().isInitialized());
    }

    void callProcStoresEveryOutputByName()
    {
        QVariantMap params{{"Kind", QString()}, {"Unrelated", 42}};
        QVERIFY(RunHal::callProc("probe_kinds", params));
        QCOMPARE(typeName(params["ImgOut"]), QStringLiteral("HObject"));  // not put in by the caller
        QCOMPARE(typeName(params["ValOut"]), QStringLiteral("HTuple"));
        QCOMPARE(typeName(params["Kind"]), QStringLiteral("HTuple"));     // replaces the caller's text
        QCOMPARE(params["Unrelated"], QVariant(42));
        // Four keys: Kind and Unrelated, plus the outputs ImgOut and ValOut; the inputs Img and
        // Val the caller left out are not added.
        QCOMPARE(params.size(), 4);
    }

    void callProcOfUnknownProcedureFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not installed") << "no_such_procedure";
        // A relative path ending in an installed procedure's name is still refused.
        QTest::newRow("a path") << "../probe_kinds";
        QTest::newRow("empty") << "";
    }

    void callProcOfUnknownProcedureFails()
    {
        QFETCH(QString, name);
        const QVariantMap before{{"Val", 1}, {"ValOut", QString()}};
        QVariantMap params = before;
        LogCapture log;
        QVERIFY(!RunHal::callProc(name, params));
        // A call refused before it runs leaves the map exactly as the caller gave it.
        QCOMPARE(params, before);
        QVERIFY2(log.has("RunHal callProc error:"), qPrintable(log.all()));
    }

    void callProcFailingMidwayKeepsEarlierOutputs()
    {
        // All three outputs are preset; A and B are replaced before the failure on C, and C keeps
        // "mine".
        QVariantMap params{{"A", QString()}, {"B", QString()}, {"C", QStringLiteral("mine")}};
        LogCapture log;
        QVERIFY(!RunHal::callProc("probe_half", params));
        QCOMPARE(typeName(params["A"]), QStringLiteral("HObject"));
        QCOMPARE(params["B"].value<HTuple>().toInt(), std::int64_t(7));
        QCOMPARE(params["C"], QVariant(QStringLiteral("mine")));
        QVERIFY2(log.has("RunHal callProc error: procedure 'probe_half' did not produce its output 'C'"),
                 qPrintable(log.all()));
    }

    void callProcOfFailingBodyKeepsCallerValues()
    {
        // The body set Out to 1 before throwing, yet the caller's 0 remains, so a body that throws
        // writes no outputs back.
        QVariantMap params{{"Out", 0}};
        LogCapture log;
        QVERIFY(!RunHal::callProc("probe_throw", params));
        QCOMPARE(params["Out"], QVariant(0));
        QVERIFY2(log.has("procedure 'probe_throw': the probe gave up"), qPrintable(log.all()));
    }

    void callProcFollowsTheProcedureFile()
    {
        // A procedure file written after loadExtLib, whose body is probe_throw; the call still
        // finds probe_gone by name.
        writeProc("probe_gone", "procedure probe_gone\noutput control Out\nbody probe_throw\n");
        QVariantMap params;
        QVERIFY(!RunHal::callProc("probe_gone", params));  // present, and its body fails
        // The body failed, so its output Out is not added to the empty map.
        QVERIFY(params.isEmpty());
        QVERIFY(QFile::remove(dir.filePath("probe_gone.proc")));
        LogCapture log;
        // With the file deleted, the same name now fails with "not in the procedure path" in the
        // log.
        QVERIFY(!RunHal::callProc("probe_gone", params));
        QVERIFY2(log.has("not in the procedure path"), qPrintable(log.all()));
    }

    // The installed procedures, called as the alignment and the video service call them.
    void installedChipProcedureMeasuresPart()
    {
        // A 1536×1536 dark frame with one bright part drawn into it through a four-channel view of
        // its bits.
        QImage frame(1536, 1536, QImage::Format_RGB32);
        frame.fill(qRgb(25, 25, 25));
        cv::Mat view(frame.height(), frame.width(), CV_8UC4, frame.bits(), std::size_t(frame.bytesPerLine()));
        // A 300×140 rectangle centred at (800.5, 740.5) and turned −20 degrees; the procedure must
        // find its centre within half a pixel and the angle within 0.2 degrees in RefFix.
        const cv::RotatedRect part(cv::Point2f(800.5f, 740.5f), cv::Size2f(300, 140), -20.0f);
        cv::Point2f corners[4];
        part.points(corners);
        const std::vector<cv::Point> poly(corners, corners + 4);
        cv::fillConvexPoly(view, poly, cv::Scalar(200, 200, 200, 255), cv::LINE_AA);

        // The region centred at (768, 768) with radius 400 contains the whole part; the output
        // keys are preset to 0.
        QVariantMap params{{"ImgIn", frame}, {"ImgOut", ""}, {"RoiX", 768}, {"RoiY", 768}, {"Radius", 400},
                           {"Ref", -20.0}};
        for (const char* out : {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
            params[out] = 0;
        QVERIFY(RunHal::callProc("dcam_chip_Threshold", params));
        QCOMPARE(RunHal::tupleInt(params["Result"]), 1);
        QVERIFY(std::abs(RunHal::tupleReal(params["MidX"]) - 800.5) < 0.5);
        QVERIFY(std::abs(RunHal::tupleReal(params["MidY"]) - 740.5) < 0.5);
        // RefFix should be close to −20, so adding 20 must leave less than 0.2.
        QVERIFY(std::abs(RunHal::tupleReal(params["RefFix"]) + 20.0) < 0.2);
        QCOMPARE(RunHal::toQimage(params["ImgOut"].value<HObject>()).size(), frame.size());
    }

    // A picture handed over as a QImage is converted for the call alone, which may then draw on its
    // conversion; an engine image the caller holds in the map stays as it was. Both give the same.
    void chipResultsDoNotDependOnTheInputForm()
    {
        QImage frame(1536, 1536, QImage::Format_RGB32);
        frame.fill(qRgb(25, 25, 25));
        QPainter painter(&frame);
        painter.fillRect(QRect(600, 650, 300, 140), qRgb(200, 200, 200));
        painter.end();
        // held is the engine's copy of the frame, and original is a snapshot of its pixels, to
        // show afterwards that the call left them untouched.
        const HObject held = RunHal::toHimage(frame);
        const cv::Mat original = held.mat().clone();
        auto measure = [](const QVariant& input) {
            QVariantMap params{{"ImgIn", input}, {"ImgOut", ""},  {"RoiX", 768},
                               {"RoiY", 768},    {"Radius", 400}, {"Ref", 0.0}};
            for (const char* out : {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
                params[out] = 0;
            // A failed call gives an empty map, which the check after the two calls catches.
            return RunHal::callProc("dcam_chip_Threshold", params) ? params : QVariantMap();
        };
        const QVariantMap fromQimage = measure(frame), fromEngine = measure(QVariant::fromValue(held));
        QVERIFY(!fromQimage.isEmpty() && !fromEngine.isEmpty());
        QCOMPARE(RunHal::tupleInt(fromQimage["Result"]), 1);
        for (const char* out : {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"})
            QCOMPARE(RunHal::tupleReal(fromQimage[out]), RunHal::tupleReal(fromEngine[out]));
        const QImage a = RunHal::toQimage(fromQimage["ImgOut"].value<HObject>());
        const QImage b = RunHal::toQimage(fromEngine["ImgOut"].value<HObject>());
        QVERIFY(!a.isNull());
        // The output pictures are also equal pixel for pixel.
        QVERIFY(a == b);
        QCOMPARE(cv::norm(held.mat(), original, cv::NORM_INF), 0.0);
    }

    void installedRotateGivesPreviewPicture_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QSize>("size");
        // From a 2048×1536 frame the top camera's procedure gives a 1400×1400 picture and the
        // bottom camera's a 1536×1536 one; in both the centre pixel stays red.
        QTest::newRow("top camera") << "ucam_rotate" << QSize(1400, 1400);
        QTest::newRow("bottom camera") << "dcam_rotate" << QSize(1536, 1536);
    }

    void installedRotateGivesPreviewPicture()
    {
        QFETCH(QString, procedure);
        QFETCH(QSize, size);
        QImage frame(2048, 1536, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QVariantMap params{{"ImgIn", frame}, {"Rotation", 0.0}, {"ImgOut", ""}};
        QVERIFY(RunHal::callProc(procedure, params));
        const QImage out = RunHal::toQimage(params["ImgOut"].value<HObject>());
        QCOMPARE(out.size(), size);
        QCOMPARE(out.pixel(size.width() / 2, size.height() / 2), qRgb(255, 0, 0));
    }

    void installedMatchFindsTemplate()
    {
        // The template wrapped in four channels, so the drawing lands in the QImage itself.
        QImage templ(200, 200, QImage::Format_ARGB32);  // as a PNG template loads
        templ.fill(qRgb(180, 180, 180));
        cv::Mat t(200, 200, CV_8UC4, templ.bits(), std::size_t(templ.bytesPerLine()));
        // A ring, a vertical bar and a square off the axis give the template a pattern that fits
        // in one place only.
        cv::circle(t, {99, 99}, 60, cv::Scalar(30, 30, 30, 255), 10, cv::LINE_AA);
        cv::line(t, {99, 20}, {99, 178}, cv::Scalar(30, 30, 30, 255), 8);
        cv::rectangle(t, cv::Rect(120, 55, 25, 25), cv::Scalar(30, 30, 30, 255), cv::FILLED);
        QImage frame(1400, 1400, QImage::Format_RGB32);
        frame.fill(qRgb(180, 180, 180));
        {
            QPainter painter(&frame);
            // Template centre at (739.5, 674.5): right of and above the centre (699.5, 699.5), 40 px
            // along +X and 25 along +Y (the top camera's picture shows +Y up).
            painter.drawImage(QPoint(640, 575), templ);
        }
        QVariantMap params{{"ImageIn", frame}, {"Tmp", templ}, {"ImageOut", ""}, {"CenterX", ""},
                           {"CenterY", ""}, {"Matched", ""}};
        QVERIFY(RunHal::callProc("match_temp", params));
        QCOMPARE(RunHal::tupleInt(params["Matched"]), 1);
        // CenterX and CenterY are offsets from the frame centre and must be within 0.3 pixels of
        // 40 and 25.
        QVERIFY(std::abs(RunHal::tupleReal(params["CenterX"]) - 40.0) < 0.3);
        QVERIFY(std::abs(RunHal::tupleReal(params["CenterY"]) - 25.0) < 0.3);
    }

    void showUsesWindowZeroAboveSeven()
    {
        const HObject object(cv::Mat(4, 4, CV_8U, cv::Scalar(5)));
        // Window number 9 is above 7, so window 0 is used: w[0] gets a handle, and that window
        // shows the object's very pixel data.
        RunHal::show(object, 9);
        QVERIFY(!RunHal::w[0].empty());
        QCOMPARE(RunHal::engine().windowContent(int(RunHal::w[0].toInt())).mat().data, object.mat().data);
        RunHal::show(object, 3);
        // Window 3 gets a handle of its own, different from window 0's.
        QVERIFY(!RunHal::w[3].empty());
        QVERIFY(RunHal::w[3] != RunHal::w[0]);
        LogCapture log;
        // Showing an uninitialised object logs an error instead of showing it.
        RunHal::show(HObject(), 3);
        QVERIFY2(log.has("RunHal show error:"), qPrintable(log.all()));
    }

    void diagnosticsLog()
    {
        LogCapture log;
        // Each attribute is logged as "name :value"; an unknown attribute logs a
        // dbgEngineAttribute error instead.
        RunHal::dbgEngineAttribute("docu_language");
        RunHal::dbgEngineAttribute("execute_procedures_jit_compiled");
        RunHal::dbgEngineAttribute("no_such_attribute");
        RunHal::dbgSystemInfo();
        // Logs each parameter group of the procedure with the parameter names in brackets.
        RunHal::queryParam("match_temp");
        // Lists the installed procedures, dcam_chip_Threshold among them.
        RunHal::dbgEnginExtProc(1);
        QVERIFY2(log.has("Halcon Engine - docu_language :zh_CN"), qPrintable(log.all()));
        QVERIFY(log.has("Halcon Engine - execute_procedures_jit_compiled :1"));
        QVERIFY(log.has("RunHal dbgEngineAttribute error:"));
        QVERIFY(log.has("Halcon System - temporary_mem_cache :false"));
        QVERIFY(log.has("Procedure[match_temp] param: input iconic [ImageIn] [Tmp]"));
        QVERIFY(log.has("Procedure[match_temp] param: output control [Matched] [CenterX] [CenterY]"));
        QVERIFY(log.has("[dcam_chip_Threshold]"));
    }

    void tupleReadersFallBack()
    {
        // Both readers take the first element of a tuple; the second argument is returned when the
        // value is not a tuple, holds text, or is empty.
        QCOMPARE(RunHal::tupleReal(QVariant::fromValue(HTuple(2.5))), 2.5);
        QCOMPARE(RunHal::tupleInt(QVariant::fromValue(HTuple(3))), 3);
        QCOMPARE(RunHal::tupleReal(QString(), -1.0), -1.0);  // the caller's text after a failed call
        QCOMPARE(RunHal::tupleInt(QVariant::fromValue(HTuple("x")), -1), -1);
        QCOMPARE(RunHal::tupleInt(QVariant::fromValue(HTuple()), -1), -1);
    }
};

QTEST_MAIN(TestRunHal)
#include "test_runhal.moc"
