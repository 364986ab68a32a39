// The live video with both cameras streaming from the simulator (davadi-sim run as a separate
// process, so the figures are the program's own): frames published per second per camera, the
// time from a frame's arrival at the camera to its publication in the image queue, and the
// program's peak memory. Then the work the program does per frame (decode, turn, publish) on the
// simulator's frames, and the decode of one frame by Qt's reader against the camera frame's own.
// Prints every figure.
#include "benchenv.h"
#include "camerasteps.h"
#include "eventobjects.h"
#include "exchange.h"
#include "runhal.h"
#include "simvideodevice.h"
#include "videosrv.h"

#include "camerascene.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStateMachine>
#include <QTcpSocket>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace {

qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5))];
}

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / v.size();
}

// davadi-sim on ephemeral loopback ports, stopped with the object.
class SimProcess
{
public:
    SimProcess()
    {
        proc.setProgram(QStringLiteral(DAVADI_SIM_PROGRAM));
        proc.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--time-scale"),
                           QStringLiteral("0")});
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start();
        QElapsedTimer t;
        t.start();
        QByteArray out;
        const QRegularExpression bridge(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QRegularExpression cams(QStringLiteral("cameras on 127\\.0\\.0\\.1:(\\d+)"));
        while (t.elapsed() < 5000 && (bridgePort == 0 || cameraPort == 0) &&
               proc.state() != QProcess::NotRunning) {
            proc.waitForReadyRead(100);
            out += proc.readAllStandardOutput();
            const QString text = QString::fromLatin1(out);
            if (auto m = bridge.match(text); m.hasMatch())
                bridgePort = m.captured(1).toUShort();
            if (auto m = cams.match(text); m.hasMatch())
                cameraPort = m.captured(1).toUShort();
        }
    }
    ~SimProcess()
    {
        proc.terminate();
        if (!proc.waitForFinished(3000)) {
            proc.kill();
            proc.waitForFinished(1000);
        }
    }
    bool ok() const { return bridgePort && cameraPort; }
    quint16 bridgePort = 0, cameraPort = 0;

private:
    QProcess proc;
};

struct Figures
{
    double fps[2] = {0, 0};
    double latencyMean = 0, latencyP95 = 0, latencyMax = 0;
    double peak = 0;
    int frames = 0;
};
std::map<std::string, Figures> streamFigures;

// Frames are stamped when the simulator took them; the program's share starts when they arrive,
// which the simulated device reports per capture time. Set once, kept for the whole program, as
// the devices' receiving threads may outlive one measurement.
std::mutex arrivalLock;
std::map<std::pair<QString, qint64>, qint64> arrivals;

void watchArrivals()
{
    SimVideoDevice::arrivalHook = [](const QString& camera, int64_t captureUs, int64_t arrivalUs) {
        std::lock_guard<std::mutex> guard(arrivalLock);
        arrivals[{camera, captureUs}] = arrivalUs;
    };
}
std::map<std::string, std::vector<double>> frameCostMs; // median, p95, max

// Both cameras streaming through the live-video service for a few seconds; `preview` chooses the
// preview channels (turned and cut here) or channels that go through the rotate procedures.
void BM_BothCamerasStreaming(benchmark::State& state)
{
    const bool preview = state.range(0) != 0;
    const std::string label = preview ? "preview channels" : "procedure channels";
    SimProcess sim;
    if (!sim.ok()) {
        state.SkipWithError("davadi-sim did not start");
        return;
    }
    qputenv("DAVADI_CAMERA_PORT", QByteArray::number(sim.cameraPort));
    Socket::client->abort();
    Socket::configure(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim.bridgePort);
    DatabaseEvent::dbEventSolo->ucamNameSet(QStringLiteral("sim:ucam"));
    DatabaseEvent::dbEventSolo->dcamNameSet(QStringLiteral("sim:dcam"));
    DatabaseEvent::dbEventSolo->dcamLightSet(40);

    for (auto _ : state) {
        QStateMachine machine;
        auto* root = new Action(QState::ParallelStates, &machine, QString());
        auto* srv = new VideoSrv(root);
        machine.setInitialState(root);
        std::vector<double> latency;
        int counts[2] = {0, 0};
        bool measuring = false;
        watchArrivals();
        QObject::connect(srv, &VideoSrv::published,
                         [&](const QString& cam, const QString&, qint64 captureUs) {
                             if (!measuring)
                                 return;
                             qint64 arrivalUs;
                             {
                                 std::lock_guard<std::mutex> guard(arrivalLock);
                                 const auto it = arrivals.find({cam.toLower(), captureUs});
                                 if (it == arrivals.end())
                                     return;
                                 arrivalUs = it->second;
                             }
                             ++counts[cam == QLatin1String("Dcam")];
                             latency.push_back((monotonicUs() - arrivalUs) / 1000.0);
                         });
        machine.start();
        VideoSrv::open(QStringLiteral("Ucam"),
                       preview ? QStringLiteral("UcamPreview") : QStringLiteral("UcamWork"), 1);
        VideoSrv::open(QStringLiteral("Dcam"),
                       preview ? QStringLiteral("DcamPreview") : QStringLiteral("DcamWork"), 1);
        QEventLoop loop;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit); // both streams up
        loop.exec();
        measuring = true;
        const int seconds = 6;
        QElapsedTimer t;
        t.start();
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = t.elapsed() / 1000.0;
        measuring = false;
        VideoSrv::close();
        QTimer::singleShot(300, &loop, &QEventLoop::quit); // the branches close the cameras
        loop.exec();
        machine.stop();
        delete root;

        Figures f;
        f.fps[0] = counts[0] / elapsed;
        f.fps[1] = counts[1] / elapsed;
        f.latencyMean = mean(latency);
        f.latencyP95 = percentile(latency, 0.95);
        f.latencyMax = percentile(latency, 1.0);
        f.frames = int(latency.size());
        f.peak = peakMb();
        streamFigures[label] = f;
        state.counters["ucam_fps"] = f.fps[0];
        state.counters["dcam_fps"] = f.fps[1];
        state.counters["arrival_to_pub_ms"] = f.latencyMean;
        state.counters["peak_MB"] = f.peak;
    }
    Socket::client->abort();
}

// A frame as the simulator's camera sends it (its sensor noise included).
QByteArray simulatorFrame(bool dcam)
{
    sim::CameraWorld world;
    world.nozzles.push_back({60, -10, 0.35, true, {60.1, -10.05, 1.0, 0.5, 15}});
    const sim::CameraRig rig;
    sim::CameraControls controls;
    controls.exposureAbsolute = rig.nominalExposure[dcam];
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", sim::renderFrame(dcam ? sim::Cam::Dcam : sim::Cam::Ucam, world, rig, controls), jpeg,
                 {cv::IMWRITE_JPEG_QUALITY, 85});
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), int(jpeg.size()));
}

// One frame's work in the program: the camera frame's decode, the picture of the channel,
// publication.
void BM_FrameWork(benchmark::State& state)
{
    const bool dcam = state.range(0) != 0;
    const bool preview = state.range(1) != 0;
    const QString cam = dcam ? QStringLiteral("Dcam") : QStringLiteral("Ucam");
    const QString chl = preview ? cam + QStringLiteral("Preview") : cam + QStringLiteral("Work");
    const CameraFrame jpeg{simulatorFrame(dcam)};
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QImage pic = VideoSrv::picture(cam, chl, jpeg.decode());
        ImgEvent::imgEventSolo->enqueue(chl, pic);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (pic.isNull()) {
            state.SkipWithError("no picture");
            break;
        }
    }
    frameCostMs[(cam + " " + (preview ? "preview" : "procedure")).toStdString() + " (" +
                std::to_string(jpeg.data.size() / 1024) + " KiB JPEG)"] = {
        percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0)};
}

// The decode of one 2048 x 1536 bottom-camera frame into 32-bit RGB: Qt's image reader and its
// conversion (0) against the camera frame's own decode (1). The thread's CPU time is shown beside
// the wall time, as it is what a busy machine disturbs least.
std::map<std::string, std::array<double, 2>> decodeMs;
void BM_Decode(benchmark::State& state)
{
    const CameraFrame jpeg{simulatorFrame(true)};
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpuMs();
        QImage img;
        if (state.range(0) == 0) {
            img.loadFromData(reinterpret_cast<const uchar*>(jpeg.data.constData()), jpeg.data.size());
            img = img.convertToFormat(QImage::Format_RGB32);
        } else {
            img = jpeg.decode();
        }
        cpu.push_back(threadCpuMs() - c0);
        wall.push_back(t.nsecsElapsed() / 1e6);
        if (img.size() != QSize(2048, 1536)) {
            state.SkipWithError("no picture");
            break;
        }
    }
    state.counters["cpu_ms"] = percentile(cpu, 0.5);
    decodeMs[state.range(0) == 0 ? "Qt's reader and conversion" : "camera frame's decode (libjpeg)"] = {
        percentile(wall, 0.5), percentile(cpu, 0.5)};
}

void printFigures()
{
    std::printf("\nLive video, both cameras streaming from davadi-sim (15 frames per second each):\n");
    for (const auto& [label, f] : streamFigures)
        std::printf(
            "  %-19s  Ucam %.1f fps, Dcam %.1f fps; arrival to publication mean %.1f ms, p95 %.1f ms, "
            "max %.1f ms (%d frames); peak memory %.0f MB\n",
            label.c_str(), f.fps[0], f.fps[1], f.latencyMean, f.latencyP95, f.latencyMax, f.frames, f.peak);
    std::printf("Work per frame (decode, picture, publish):\n");
    for (const auto& [label, v] : frameCostMs)
        std::printf("  %-40s median %.1f ms, p95 %.1f ms, max %.1f ms\n", label.c_str(), v[0], v[1], v[2]);
    std::printf("Decode of one 2048 x 1536 frame to 32-bit RGB:\n");
    for (const auto& [label, v] : decodeMs)
        std::printf("  %-40s median %.2f ms wall, %.2f ms CPU\n", label.c_str(), v[0], v[1]);
    std::printf("Targets: 15 fps per camera, at most 40 ms from arrival to publication, at most 300 MB.\n");
}

} // namespace

BENCHMARK(BM_BothCamerasStreaming)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FrameWork)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's log lines (camera messages) would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The rotate procedures of the assembled install directory.
    RunHal::loadExtLib(QStringLiteral(DAVADI_BENCH_APPDIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    return 0;
}
