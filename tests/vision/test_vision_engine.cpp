// The engine's own rules: tuples, image packing, attributes, procedure files and calls.
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <opencv2/core.hpp>

#include "vision/builtin.h"
#include "vision/engine.h"
#include "vision/error.h"
#include "vision/procedure.h"

using namespace vision;

// Slots share one engine whose procedure path is the temporary directory, and Qt Test runs them in
// declaration order. The name listing therefore expects exactly the four files written at start,
// before the bad-file cases add p1 to p7. It also expects only "later" to be loaded, because the
// earlier slots never load a procedure through this engine.
class TestVisionEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Loaded procedures and the path accumulate across slots; attributesHaveKinds uses its own
    // Engine so it leaves this one untouched.
    Engine engine;

    // The ofstream is a temporary, so it is closed and flushed at the end of the statement and the
    // file is complete before any later load reads it.
    void writeFile(const std::string& name, const std::string& text)
    {
        std::ofstream(dir.path().toStdString() + "/" + name) << text;
    }

    // The message of the EngineError that loading `name` throws ("" when it loads).
    std::string loadError(const std::string& name)
    {
        // Constructing the Procedure is what reads and checks the file; the object is dropped at
        // once.
        try {
            Procedure p(engine, name);
        } catch (const EngineError& e) {
            return e.message();
        }
        return {};
    }

private slots:
    // The bodies are registered by name so that a .proc file's "body" line can refer to them.
    // Their four name lists are input iconic, input control, output iconic, output control:
    // test_partial's {In}, {}, {Out}, {Done, Missing} matches "input iconic In", "output iconic
    // Out", "output control Done Missing".
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        engine.addProcedurePath(dir.path().toStdString());
        // A body that adds its two inputs, and one that leaves an output out.
        registerBuiltin({"test_add", {{}, {"A", "B"}, {}, {"Sum"}}, [](Context& c) {
                             // The second argument is used when the input is empty: with only B =
                             // 4 set, Sum is 0 + 4 = 4.
                             c.setControl("Sum", Tuple(c.real("A", 0) + c.real("B", 0)));
                         }});
        // Missing is declared but never set, so reading it after execute must throw.
        registerBuiltin({"test_partial", {{"In"}, {}, {"Out"}, {"Done", "Missing"}}, [](Context& c) {
                             c.setIconic("Out", c.iconic("In"));
                             c.setControl("Done", Tuple(1));
                         }});
        // X is set before the mismatched-size addition throws, so the exception must win over an
        // output already produced.
        registerBuiltin({"test_fail", {{}, {}, {}, {"X"}}, [](Context& c) {
                             c.setControl("X", Tuple(1));
                             cv::Mat a(2, 2, CV_8U), b(3, 3, CV_8U);
                             cv::Mat sum = a + b;  // sizes differ: OpenCV throws
                         }});
        // Absent has no const line, so constantReal returns its default, 9.5.
        registerBuiltin({"test_constants", {{}, {}, {}, {"Values"}}, [](Context& c) {
                             c.setControl("Values", Tuple{c.constant("Gain", Tuple()).at(0),
                                                          c.constant("Scale", Tuple()).at(0),
                                                          c.constant("Label", Tuple()).at(0),
                                                          c.constantReal("Absent", 9.5)});
                         }});
        // The leading "# adds" line shows that comment lines may come before the procedure line.
        writeFile("add.proc", "# adds\nprocedure add\ninput control A B\noutput control Sum\nbody test_add\n");
        // The trailing blanks after "two words" are expected to be trimmed; 2 is read as an
        // integer and 0.5 as a real.
        writeFile("consts.proc", "procedure consts\noutput control Values\nbody test_constants\n"
                                 "const Gain 2\nconst Scale 0.5\nconst Label two words  \n");
        writeFile("partial.proc", "procedure partial\ninput iconic In\noutput iconic Out\n"
                                  "output control Done Missing\nbody test_partial\n");
        writeFile("fail.proc", "procedure fail\noutput control X\nbody test_fail\n");
    }

    // Conversions: the real 2.6 reads as the integer 3 by rounding, and the integer 3 reads as the
    // text "3". Text does not convert to a real, and index 3 of a three-element tuple is out of
    // range; both throw.
    void tupleReadsElements()
    {
        const Tuple t{std::int64_t(3), 2.6, std::string("text")};
        QCOMPARE(t.length(), std::size_t(3));
        QCOMPARE(t.kind(0), Tuple::Kind::Integer);
        QCOMPARE(t.kind(1), Tuple::Kind::Real);
        QCOMPARE(t.kind(2), Tuple::Kind::Text);
        QCOMPARE(t.toReal(0), 3.0);
        QCOMPARE(t.toInt(1), std::int64_t(3));  // rounded
        QCOMPARE(t.toText(0), std::string("3"));
        QCOMPARE(t.toText(2), std::string("text"));
        QVERIFY_EXCEPTION_THROWN(t.toReal(2), EngineError);
        QVERIFY_EXCEPTION_THROWN(t.at(3), EngineError);
        QVERIFY(Tuple().empty());
        QVERIFY(Tuple({1.0, 2.0}).allOf(Tuple::Kind::Real));
        QVERIFY(!t.allOf(Tuple::Kind::Real));
    }

    // Each format letter names one byte in order. In the formats with x, the expected filler byte
    // is 7.
    void packingKeepsChannelOrder_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("align");
        QTest::addColumn<QByteArray>("firstPixel");  // the bytes of pixel (0, 0) = red 10, green 20, blue 30
        QTest::newRow("rgb packed") << "rgb" << 1 << QByteArray("\x0a\x14\x1e", 3);
        QTest::newRow("rgb rows of 4") << "rgb" << 4 << QByteArray("\x0a\x14\x1e", 3);
        QTest::newRow("bgr") << "bgr" << 4 << QByteArray("\x1e\x14\x0a", 3);
        QTest::newRow("rgbx") << "rgbx" << 1 << QByteArray("\x0a\x14\x1e\x07", 4);
        QTest::newRow("bgrx") << "bgrx" << 1 << QByteArray("\x1e\x14\x0a\x07", 4);
        QTest::newRow("xrgb") << "xrgb" << 8 << QByteArray("\x07\x0a\x14\x1e", 4);
    }

    void packingKeepsChannelOrder()
    {
        QFETCH(QString, format);
        QFETCH(int, align);
        QFETCH(QByteArray, firstPixel);
        // Seven 3-byte pixels make 21 bytes, a multiple of neither 4 nor 8, so alignment must pad
        // the rows. randu fills the rest, and pixel (0, 0) is fixed so that the first bytes are
        // known.
        cv::Mat rgb(5, 7, CV_8UC3);  // odd width: rows need padding for most alignments
        cv::randu(rgb, 0, 255);
        rgb.at<cv::Vec3b>(0, 0) = {10, 20, 30};
        const Image image(rgb);
        const Image::Packed packed = image.interleave(format.toStdString(), std::size_t(align), 7);
        // For example, rgb with align 4 needs at least 21 bytes per row, so it must give 24 or
        // more.
        QCOMPARE(packed.rowBytes % std::size_t(align), std::size_t(0));
        QVERIFY(packed.rowBytes >= std::size_t(7 * format.size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(packed.bytes.data()), firstPixel.size()), firstPixel);
        const Image back = Image::fromInterleaved(packed.bytes.data(), format.toStdString(), packed.width,
                                                  packed.height, packed.rowBytes);
        // Unpacking with the packed width, height and row stride must restore every pixel exactly
        // (largest difference 0).
        QCOMPARE(cv::norm(back.mat(), rgb, cv::NORM_INF), 0.0);
    }

    void packingRejectsWhatDoesNotFit()
    {
        const Image grey(cv::Mat(4, 4, CV_8U, cv::Scalar(9)));
        // Byte 2 is the blue of the first pixel, copied from the grey value 9.
        QCOMPARE(grey.interleave("rgb").bytes[2], std::uint8_t(9));  // grey goes to all three
        std::size_t row = 0;
        // pointer1 also reports the row stride: 4 bytes for a 4-pixel 8-bit row.
        QCOMPARE(grey.pointer1(&row)[0], std::uint8_t(9));
        QCOMPARE(row, std::size_t(4));
        const Image colour(cv::Mat(4, 4, CV_8UC3));
        QVERIFY_EXCEPTION_THROWN(colour.pointer1(), OperatorError);
        std::vector<std::uint8_t> buffer(64);
        // A 4-pixel rgb row needs 12 bytes, more than the 8 offered.
        QVERIFY_EXCEPTION_THROWN(colour.interleaveInto(buffer.data(), 8, "rgb"), OperatorError);  // row too short
        // Refused in turn: an unknown letter, a repeated letter, and a 4-pixel rgb row (12 bytes)
        // in 6-byte rows.
        QVERIFY_EXCEPTION_THROWN(Image::fromInterleaved(buffer.data(), "rgq", 2, 2, 6), OperatorError);
        QVERIFY_EXCEPTION_THROWN(Image::fromInterleaved(buffer.data(), "rrb", 2, 2, 6), OperatorError);
        QVERIFY_EXCEPTION_THROWN(Image::fromInterleaved(buffer.data(), "rgb", 4, 2, 6), OperatorError);
        // A float image has a type name but cannot be packed into bytes.
        QVERIFY_EXCEPTION_THROWN(Image(cv::Mat(2, 2, CV_32F)).interleave("rgb"), OperatorError);
        QCOMPARE(Image(cv::Mat(2, 2, CV_32F)).type(), std::string("real"));
        QCOMPARE(Image(cv::Mat(2, 2, CV_16U)).type(), std::string("uint2"));
        QCOMPARE(Image().type(), std::string());
    }

    // Attributes keep a kind: an integer attribute refuses text, and unknown names fail on both
    // read and write. The system setting "version" cannot be written.
    void attributesHaveKinds()
    {
        Engine e;
        QCOMPARE(e.attribute("docu_language").toText(), std::string("en_US"));
        e.setAttribute("docu_language", Tuple("zh_CN"));
        QCOMPARE(e.attribute("docu_language").toText(), std::string("zh_CN"));
        e.setAttribute("execute_procedures_jit_compiled", Tuple(1));
        QCOMPARE(e.attribute("execute_procedures_jit_compiled").toInt(), std::int64_t(1));
        QVERIFY_EXCEPTION_THROWN(e.setAttribute("execute_procedures_jit_compiled", Tuple("yes")), EngineError);
        QVERIFY_EXCEPTION_THROWN(e.setAttribute("no_such_attribute", Tuple(1)), EngineError);
        QVERIFY_EXCEPTION_THROWN(e.attribute("no_such_attribute"), EngineError);
        e.setSystem("temporary_mem_cache", Tuple("false"));
        QCOMPARE(e.system("temporary_mem_cache").toText(), std::string("false"));
        QVERIFY_EXCEPTION_THROWN(e.setSystem("version", Tuple("2")), EngineError);
    }

    // Only files with a valid procedure name and the .proc ending are listed, so "not a name.proc"
    // and notes.txt stay out. After the file is removed, "later" can no longer be loaded, yet
    // loadedProcedureNames still reports it.
    void proceduresAreVisibleWhileTheirFileIs()
    {
        QCOMPARE(engine.procedureNames(), (std::vector<std::string>{"add", "consts", "fail", "partial"}));
        writeFile("later.proc", "procedure later\noutput control X\nbody test_fail\n");
        writeFile("not a name.proc", "procedure x\n");
        writeFile("notes.txt", "procedure notes\n");
        QCOMPARE(engine.procedureNames(), (std::vector<std::string>{"add", "consts", "fail", "later", "partial"}));
        QCOMPARE(loadError("later"), std::string());
        QVERIFY(QFile::remove(dir.filePath("later.proc")));
        QVERIFY(loadError("later").find("not in the procedure path") != std::string::npos);
        QCOMPARE(engine.loadedProcedureNames(), std::vector<std::string>{"later"});
    }

    // The expected message only has to appear somewhere in the error. p7 fails because its inputs
    // are declared B A, while test_add takes A B.
    void badNamesAndFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");  // file contents, or empty for no file
        QTest::addColumn<QString>("message");
        QTest::newRow("path in the name") << "../add" << "" << "not a valid procedure name";
        QTest::newRow("blank in the name") << "a b" << "" << "not a valid procedure name";
        QTest::newRow("leading digit") << "1add" << "" << "not a valid procedure name";
        QTest::newRow("unknown") << "nothing_here" << "" << "not in the procedure path";
        QTest::newRow("other name inside") << "p1" << "procedure p2\n" << "p1.proc:1: the procedure must be named";
        QTest::newRow("no procedure line") << "p3" << "# only a comment\n" << "no \"procedure\" line";
        QTest::newRow("unknown line") << "p4" << "procedure p4\nparam X\n" << "p4.proc:2: cannot read";
        QTest::newRow("twice the same name")
            << "p5" << "procedure p5\ninput control A\noutput control A\n" << "declared twice";
        QTest::newRow("no such body") << "p6" << "procedure p6\nbody nowhere\n" << "unknown body 'nowhere'";
        QTest::newRow("body takes other parameters")
            << "p7" << "procedure p7\ninput control B A\noutput control Sum\nbody test_add\n"
            << "but its body 'test_add' takes";
    }

    void badNamesAndFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The files stay in the directory for the rest of the run.
        if (!text.isEmpty())
            writeFile(name.toStdString() + ".proc", text.toStdString());
        const std::string error = loadError(name.toStdString());
        QVERIFY2(error.find(message.toStdString()) != std::string::npos, error.c_str());
    }

    // Parameter names come back in declaration order. Each misuse throws: an undeclared name, a
    // control name used as iconic, and an input read as an output.
    void callRunsBodyWithNamedParameters()
    {
        Procedure add(engine, "add");
        QCOMPARE(add.inputCtrlNames(), (std::vector<std::string>{"A", "B"}));
        QCOMPARE(add.outputCtrlNames(), std::vector<std::string>{"Sum"});
        QVERIFY(add.inputIconicNames().empty() && add.outputIconicNames().empty());
        ProcedureCall call = add.createCall();
        call.setInputCtrl("A", Tuple(2));
        call.setInputCtrl("B", Tuple(0.5));
        call.execute();
        QCOMPARE(call.outputCtrl("Sum").toReal(), 2.5);
        QVERIFY_EXCEPTION_THROWN(call.setInputCtrl("C", Tuple(1)), EngineError);
        QVERIFY_EXCEPTION_THROWN(call.setInputIconic("A", Object()), EngineError);
        QVERIFY_EXCEPTION_THROWN(call.outputCtrl("A"), EngineError);

        ProcedureCall unset = add.createCall();  // unset inputs reach the body as empty tuples
        unset.setInputCtrl("B", Tuple(4));
        unset.execute();
        QCOMPARE(unset.outputCtrl("Sum").toReal(), 4.0);
    }

    void constantsReadAsTheirKind()
    {
        ProcedureCall call = Procedure(engine, "consts").createCall();
        call.execute();
        QCOMPARE(call.outputCtrl("Values"), (Tuple{std::int64_t(2), 0.5, std::string("two words"), 9.5}));
    }

    // A missing output is an error only when it is read; execute itself succeeds.
    void unproducedOutputAndBodyFailuresAreErrors()
    {
        ProcedureCall partial = Procedure(engine, "partial").createCall();
        partial.setInputIconic("In", Object(cv::Mat(2, 2, CV_8U)));
        partial.execute();
        QVERIFY(partial.outputIconic("Out").isInitialized());
        QCOMPARE(partial.outputCtrl("Done").toInt(), std::int64_t(1));
        QVERIFY_EXCEPTION_THROWN(partial.outputCtrl("Missing"), EngineError);

        ProcedureCall fail = Procedure(engine, "fail").createCall();
        // The OpenCV failure must surface as an OperatorError whose message begins with the
        // procedure's name.
        try {
            fail.execute();
            QFAIL("an OpenCV failure inside the body must come out");
        } catch (const OperatorError& e) {
            QVERIFY2(e.message().find("procedure 'fail'") == 0, e.what());
        }
    }

    // The window must keep the very pixel buffer it was given, so the data pointers compare equal.
    // An unknown window handle is an EngineError, while an empty object is an OperatorError.
    void windowsKeepWhatTheyShow()
    {
        const int w = engine.openWindow(0, 0, 512, 512);
        const Object shown(cv::Mat(3, 3, CV_8U, cv::Scalar(1)));
        engine.dispObj(w, shown);
        QCOMPARE(engine.windowContent(w).mat().data, shown.mat().data);
        QVERIFY_EXCEPTION_THROWN(engine.dispObj(w + 100, shown), EngineError);
        QVERIFY_EXCEPTION_THROWN(engine.dispObj(w, Object()), OperatorError);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its generated .moc has to be included here.
QTEST_GUILESS_MAIN(TestVisionEngine)
#include "test_vision_engine.moc"
