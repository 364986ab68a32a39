// Milliseconds per call of each camera procedure on a 2048 x 1536 frame, and of RunHal's image
// conversions. Targets: dcam_chip_Threshold 10 ms, match_temp (200 x 200 template) 20 ms, each
// rotate 15 ms, each conversion 5 ms, find_bulk and fix_stack 20 ms each (with the installed
// templates), each pix_scale 20 ms, dcam_ROI 10 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "runhal.h"
#include "vision/procedure.h"

namespace {

// Width 2048 and height 1536 (cv::Size takes the width first); every synthetic frame here has this
// size.
const cv::Size kFrame(2048, 1536);

vision::Engine& engine()
{
    // A function-local static, so the procedures on the path are loaded once on first use and
    // shared by all benchmarks, outside any timed loop.
    static vision::Engine e = [] {
        vision::Engine made;
        made.addProcedurePath(DAVADI_BENCH_PROCEDURES);
        return made;
    }();
    return e;
}

cv::Mat noisyFrame(int level)
{
    // Normal noise with mean `level` and deviation 4 from the fixed seed 5, so each run sees the
    // same pixels; the grey is then spread to three RGB channels.
    cv::Mat grey(kFrame, CV_8U);
    cv::RNG(5).fill(grey, cv::RNG::NORMAL, level, 4);
    cv::Mat rgb;
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    return rgb;
}

void drawMark(cv::Mat& m, cv::Point c)
{
    // A dark ring of radius 60 with a cross whose arms reach 85 each way; centred at (100, 100) it
    // leaves about 11 px of margin in a 200 x 200 template (100 - 85 - 8 / 2).
    cv::circle(m, c, 60, cv::Scalar::all(30), 10, cv::LINE_AA);
    cv::line(m, c - cv::Point(85, 0), c + cv::Point(85, 0), cv::Scalar::all(30), 8, cv::LINE_AA);
    cv::line(m, c - cv::Point(0, 85), c + cv::Point(0, 85), cv::Scalar::all(30), 8, cv::LINE_AA);
}

void runProcedure(benchmark::State& state, const char* name, const std::map<std::string, vision::Object>& images,
                  const std::map<std::string, vision::Tuple>& values)
{
    // The procedure is built outside the loop, but each iteration makes a new call and sets every
    // input, so that setup is timed along with execute. The first iconic output, or else the first
    // control output, is kept so the work is not dropped.
    const vision::Procedure proc(engine(), name);
    for (auto _ : state) {
        vision::ProcedureCall call = proc.createCall();
        for (const auto& [n, o] : images)
            call.setInputIconic(n, o);
        for (const auto& [n, t] : values)
            call.setInputCtrl(n, t);
        call.execute();
        if (!proc.outputIconicNames().empty())
            benchmark::DoNotOptimize(call.outputIconic(proc.outputIconicNames().front()));
        else
            benchmark::DoNotOptimize(call.outputCtrl(proc.outputCtrlNames().front()));
    }
}

void BM_ucam_rotate(benchmark::State& state)
{
    runProcedure(state, "ucam_rotate", {{"ImgIn", vision::Image(noisyFrame(120))}},
                 {{"Rotation", vision::Tuple(double(state.range(0)) / 10.0)}});
}

void BM_dcam_rotate(benchmark::State& state)
{
    runProcedure(state, "dcam_rotate", {{"ImgIn", vision::Image(noisyFrame(120))}},
                 {{"Rotation", vision::Tuple(double(state.range(0)) / 10.0)}});
}

void BM_match_temp(benchmark::State& state)
{
    cv::Mat frame = noisyFrame(180);
    drawMark(frame, {1100, 700});
    // The template has the frame's 180 background with the same mark at its centre, so its best
    // match lies around (1100, 700).
    cv::Mat templ(200, 200, CV_8UC3, cv::Scalar::all(180));
    drawMark(templ, {100, 100});
    runProcedure(state, "match_temp", {{"ImageIn", vision::Image(frame)}, {"Tmp", vision::Image(templ)}}, {});
}

void BM_dcam_chip_Threshold(benchmark::State& state)
{
    cv::Mat frame = noisyFrame(25);
    // A bright 210 part of 320 x 160 px, turned 12.5 degrees, sits near the ROI centre (1024, 768)
    // on a dark frame of level 25.
    const cv::RotatedRect part(cv::Point2f(1030, 770), cv::Size2f(320, 160), 12.5f);
    cv::Point2f corners[4];
    part.points(corners);
    const std::vector<cv::Point> poly(corners, corners + 4);
    cv::fillConvexPoly(frame, poly, cv::Scalar::all(210), cv::LINE_AA);
    runProcedure(state, "dcam_chip_Threshold", {{"ImgIn", vision::Image(frame)}},
                 {{"RoiX", vision::Tuple(1024)}, {"RoiY", vision::Tuple(768)},
                  {"Radius", vision::Tuple(int(state.range(0)))}, {"Ref", vision::Tuple(0.0)}});
}

// An installed template picture of temp/, pasted into a frame with its own surface around it.
cv::Mat installed(const char* name)
{
    const cv::Mat bgr = cv::imread(std::string(DAVADI_BENCH_PROCEDURES) + "temp/" + name, cv::IMREAD_COLOR);
    // A missing template ends the whole process, since the find_bulk and fix_stack frames are
    // built from it.
    if (bgr.empty())
        std::abort();
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

cv::Mat surfaceLike(const cv::Mat& templ)
{
    // Filled with the template's top-left pixel, so the surface around each pasted picture has
    // that colour.
    cv::Mat frame(kFrame, CV_8UC3, templ.at<cv::Vec3b>(0, 0));
    cv::Mat noise(kFrame, CV_8UC3);
    cv::RNG(9).fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::add(frame, noise, frame);
    return frame;
}

void paste(cv::Mat& frame, const cv::Mat& picture, cv::Point2d centre, double degrees)
{
    const cv::Point2f c((picture.cols - 1) / 2.0f, (picture.rows - 1) / 2.0f);
    // Rotates about the picture's own centre, then the translation moves that centre onto
    // `centre`; for example a 41 x 41 picture has c = (20, 20), and centre (1040, 760) adds (1020,
    // 740). BORDER_TRANSPARENT leaves pixels outside the picture untouched, so earlier pastes
    // stay.
    cv::Mat m = cv::getRotationMatrix2D(c, -degrees, 1.0);
    m.at<double>(0, 2) += centre.x - c.x;
    m.at<double>(1, 2) += centre.y - c.y;
    cv::warpAffine(picture, frame, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

// Parts scattered over the frame, the search window 1400 x 1400 as the tools page starts it.
void BM_find_bulk(benchmark::State& state)
{
    cv::Mat part = installed("R0402.bulk");
    cv::Mat frame = surfaceLike(part);
    cv::RNG rng(3);
    // Seed 3 gives the same layout each run, with centres within x 300..1750 and y 200..1330 and
    // angles within 90 degrees either way.
    for (int i = 0; i < int(state.range(0)); ++i)
        paste(frame, part, {rng.uniform(300.0, 1750.0), rng.uniform(200.0, 1330.0)}, rng.uniform(-90.0, 90.0));
    runProcedure(state, "find_bulk", {{"ImgIn", vision::Image(frame)}},
                 {{"RoiX", vision::Tuple(1400.0)}, {"RoiY", vision::Tuple(1400.0)}, {"Bulk", vision::Tuple("R0402")},
                  {"Max", vision::Tuple(10)}, {"Args", vision::Tuple("0.7")}});
}

// The stack's mark off the centre and its two neighbours 10 mm away.
void BM_fix_stack(benchmark::State& state)
{
    const cv::Mat mark = installed("stack_mark.png");
    cv::Mat frame = surfaceLike(mark);
    // Centres at y 93, 760 and 1427, 667 px apart, which the comment above gives as 10 mm.
    for (int dy : {-667, 0, 667})
        paste(frame, mark, {1040, 760.0 + dy}, 0);
    runProcedure(state, "fix_stack", {{"ImageIn", vision::Image(frame)}}, {});
}

void BM_pix_scale(benchmark::State& state)
{
    cv::Mat frame = noisyFrame(220);
    // pitch is 66.67 px. Columns from x = 30 below 2018 give 30 dots and rows from y = 30 below
    // 1506 give 23, so 690 dots of radius about 16.7 px. With shift 4, the centre and radius are
    // in sixteenths of a pixel, hence the * 16.
    const double pitch = 1.0 / 0.015;
    for (double x = 30; x < kFrame.width - 30; x += pitch)
        for (double y = 30; y < kFrame.height - 30; y += pitch)
            cv::circle(frame, cv::Point(cvRound(x * 16), cvRound(y * 16)), cvRound(pitch / 4 * 16), cv::Scalar::all(25),
                       cv::FILLED, cv::LINE_AA, 4);
    runProcedure(state, state.range(0) ? "dcam_pix_scale" : "ucam_pix_scale", {{"Image", vision::Image(frame)}}, {});
}

void BM_dcam_ROI(benchmark::State& state)
{
    runProcedure(state, "dcam_ROI", {{"ImgIn", vision::Image(noisyFrame(25))}},
                 {{"RoiX", vision::Tuple(768)}, {"RoiY", vision::Tuple(768)}, {"Radius", vision::Tuple(500)}});
}

QImage qtFrame(QImage::Format format)
{
    const cv::Mat rgb = noisyFrame(120);
    QImage image(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888);
    return image.convertToFormat(format);
}

void BM_toHimage(benchmark::State& state)
{
    // range(0) holds a QImage::Format value, registered below as an integer.
    const QImage frame = qtFrame(QImage::Format(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RunHal::toHimage(frame));
}

void BM_toQimage(benchmark::State& state)
{
    cv::Mat pixels = noisyFrame(120);
    // A 1 makes the frame one grey channel and any other value keeps RGB; the HImage is built
    // before the loop, so only toQimage is timed.
    if (state.range(0) == 1)
        cv::cvtColor(pixels, pixels, cv::COLOR_RGB2GRAY);
    const HImage image(pixels);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunHal::toQimage(image));
}

}  // namespace

// Rotation settings in tenths of a degree: the usual 0, a quarter turn, and an odd angle.
BENCHMARK(BM_ucam_rotate)->Arg(0)->Arg(900)->Arg(125)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dcam_rotate)->Arg(0)->Arg(900)->Arg(125)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_match_temp)->Unit(benchmark::kMillisecond);
// Search radius in pixels.
BENCHMARK(BM_dcam_chip_Threshold)->Arg(400)->Arg(700)->Unit(benchmark::kMillisecond);
// Parts in the frame.
BENCHMARK(BM_find_bulk)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fix_stack)->Unit(benchmark::kMillisecond);
// 0: ucam_pix_scale, 1: dcam_pix_scale.
BENCHMARK(BM_pix_scale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dcam_ROI)->Unit(benchmark::kMillisecond);
// Each format is passed as its enum's integer; they hold four, four, three and one bytes per
// pixel.
BENCHMARK(BM_toHimage)
    ->Arg(QImage::Format_RGB32)
    ->Arg(QImage::Format_ARGB32)
    ->Arg(QImage::Format_RGB888)
    ->Arg(QImage::Format_Grayscale8)
    ->Unit(benchmark::kMillisecond);
// Channels: 3 (RGB888) and 1 (Grayscale8).
BENCHMARK(BM_toQimage)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

// Supplies main; no Qt application object is made for these benchmarks.
BENCHMARK_MAIN();
