// Milliseconds per call of each camera procedure on a 2048 x 1536 frame, and of RunHal's image
// conversions. Targets: dcam_chip_Threshold 10 ms, match_temp (200 x 200 template) 20 ms, each
// rotate 15 ms, each conversion 5 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "runhal.h"
#include "vision/procedure.h"

namespace {

const cv::Size kFrame(2048, 1536);

vision::Engine& engine()
{
    static vision::Engine e = [] {
        vision::Engine made;
        made.addProcedurePath(DAVADI_BENCH_PROCEDURES);
        return made;
    }();
    return e;
}

cv::Mat noisyFrame(int level)
{
    cv::Mat grey(kFrame, CV_8U);
    cv::RNG(5).fill(grey, cv::RNG::NORMAL, level, 4);
    cv::Mat rgb;
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    return rgb;
}

void drawMark(cv::Mat& m, cv::Point c)
{
    cv::circle(m, c, 60, cv::Scalar::all(30), 10, cv::LINE_AA);
    cv::line(m, c - cv::Point(85, 0), c + cv::Point(85, 0), cv::Scalar::all(30), 8, cv::LINE_AA);
    cv::line(m, c - cv::Point(0, 85), c + cv::Point(0, 85), cv::Scalar::all(30), 8, cv::LINE_AA);
}

void runProcedure(benchmark::State& state, const char* name, const std::map<std::string, vision::Object>& images,
                  const std::map<std::string, vision::Tuple>& values)
{
    const vision::Procedure proc(engine(), name);
    for (auto _ : state) {
        vision::ProcedureCall call = proc.createCall();
        for (const auto& [n, o] : images)
            call.setInputIconic(n, o);
        for (const auto& [n, t] : values)
            call.setInputCtrl(n, t);
        call.execute();
        benchmark::DoNotOptimize(call.outputIconic(proc.outputIconicNames().front()));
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
    cv::Mat templ(200, 200, CV_8UC3, cv::Scalar::all(180));
    drawMark(templ, {100, 100});
    runProcedure(state, "match_temp", {{"ImageIn", vision::Image(frame)}, {"Tmp", vision::Image(templ)}}, {});
}

void BM_dcam_chip_Threshold(benchmark::State& state)
{
    cv::Mat frame = noisyFrame(25);
    const cv::RotatedRect part(cv::Point2f(1030, 770), cv::Size2f(320, 160), 12.5f);
    cv::Point2f corners[4];
    part.points(corners);
    const std::vector<cv::Point> poly(corners, corners + 4);
    cv::fillConvexPoly(frame, poly, cv::Scalar::all(210), cv::LINE_AA);
    runProcedure(state, "dcam_chip_Threshold", {{"ImgIn", vision::Image(frame)}},
                 {{"RoiX", vision::Tuple(1024)}, {"RoiY", vision::Tuple(768)},
                  {"Radius", vision::Tuple(int(state.range(0)))}, {"Ref", vision::Tuple(0.0)}});
}

QImage qtFrame(QImage::Format format)
{
    const cv::Mat rgb = noisyFrame(120);
    QImage image(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888);
    return image.convertToFormat(format);
}

void BM_toHimage(benchmark::State& state)
{
    const QImage frame = qtFrame(QImage::Format(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RunHal::toHimage(frame));
}

void BM_toQimage(benchmark::State& state)
{
    cv::Mat pixels = noisyFrame(120);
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
BENCHMARK(BM_toHimage)
    ->Arg(QImage::Format_RGB32)
    ->Arg(QImage::Format_ARGB32)
    ->Arg(QImage::Format_RGB888)
    ->Arg(QImage::Format_Grayscale8)
    ->Unit(benchmark::kMillisecond);
// Channels: 3 (RGB888) and 1 (Grayscale8).
BENCHMARK(BM_toQimage)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
