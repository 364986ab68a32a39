#pragma once
// The special services' machine: the start-up machine as the program runs it (servicerig.h) with the
// simulator's cameras watching the machine, its origin mark and its parts world, the procedures of the
// suite's own install directory, and a switch that takes single tape-stack marks out of the picture.
// One per suite (initTestCase); reset() between cases.

#include "servicerig.h"

#include "cameraserver.h"
#include "originmark.h"
#include "records.h"
#include "partsworld.h"
#include "runhal.h"
#include "protection.h"
#include "videosrv.h"

#include <QImage>
#include <QtMath>
#include <QSqlField>
#include <QSqlRecord>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <mutex>
#include <set>
#include <string>

namespace servicetest {

inline SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }

// A component record from named values, as the job file's views give them.
using testkit::record;
using motiontest::gantryMoves;

// What a special service publishes, in order, while it lives: "busy" / "idle" for each setting of its
// flag, "out" for its result, and its block dialog ("block open <content>", "block close").
class PublishLog
{
public:
    template<class Out> PublishLog(Out out, void (SpecialEvent::*busy)(const bool&))
    {
        connections << QObject::connect(special(), out, [this]() { events << "out"; });
        connections << QObject::connect(special(), busy, [this](bool b) { events << (b ? "busy" : "idle"); });
        connections << QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            if (m.value("dialog") == "block")
                events << "block " + m.value("opt").toString() + (m.contains("content") ? " " + m.value("content").toString() : QString());
        });
    }
    ~PublishLog()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    PublishLog(const PublishLog&) = delete;
    PublishLog& operator=(const PublishLog&) = delete;
    QStringList events;

private:
    QList<QMetaObject::Connection> connections;
};

// Counts the protections the safety service ran while it lives.
class ProtectionCount
{
public:
    explicit ProtectionCount(SecuritySrv* srv)
    {
        connection = QObject::connect(srv->protection->safe, &QState::entered, [this]() { ++count; });
    }
    ~ProtectionCount() { QObject::disconnect(connection); }
    ProtectionCount(const ProtectionCount&) = delete;
    ProtectionCount& operator=(const ProtectionCount&) = delete;
    int count = 0;

private:
    QMetaObject::Connection connection;
};

// The video requests posted to "imgEvent" while it lives, as "OpenVideo Ucam" / "CloseVideo Ucam".
class VideoLog
{
public:
    VideoLog()
    {
        connection = QObject::connect(ImgEvent::imgEventSolo.get(), &ImgEvent::cppMsgChanged, [this](const QVariantMap& m) {
            requests << m;
            events << m.value("srv").toString() + " " + m.value("cam").toString();
        });
    }
    ~VideoLog() { QObject::disconnect(connection); }
    VideoLog(const VideoLog&) = delete;
    VideoLog& operator=(const VideoLog&) = delete;
    int count(const QString& event) const { return events.count(event); }
    QStringList events;
    QList<QVariantMap> requests;

private:
    QMetaObject::Connection connection;
};

// A fiducial mark of `diameter` mm as the top camera sees it (no noise), cropped to 1.6 diameters
// about its centre and encoded as PNG: the template a fiducial teach page captures.
inline std::vector<uchar> fiducialPng(double diameter = 1.0, double pixel = 0.015)
{
    sim::CameraWorld w;
    w.cameraX = 150;
    w.cameraY = 100;
    w.marks.push_back({150, 100, diameter});
    sim::CameraRig rig;
    rig.noise = 0;
    sim::CameraControls controls;
    controls.exposureAbsolute = rig.nominalExposure[0];
    const cv::Mat frame = sim::renderFrame(sim::Cam::Ucam, w, rig, controls);
    const int side = int(diameter * 1.6 / pixel);
    const cv::Mat crop = frame(cv::Rect(frame.cols / 2 - side / 2, frame.rows / 2 - side / 2, side, side)).clone();
    std::vector<uchar> png;
    cv::imencode(".png", crop, png);
    return png;
}

inline QImage fiducialPicture(double diameter = 1.0, double pixel = 0.015)
{
    const std::vector<uchar> png = fiducialPng(diameter, pixel);
    return QImage::fromData(png.data(), int(png.size()), "PNG");
}

// The same template as the job file and the affine requests keep it: base64 PNG text.
inline QString fiducialText(double diameter = 1.0, double pixel = 0.015)
{
    const std::vector<uchar> png = fiducialPng(diameter, pixel);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())).toBase64());
}

// A board's true pose on the platform: turned about its centre, then shifted (mm).
struct BoardPose
{
    double degrees = 0;
    QPointF shift;
    QPointF centre{225, 150};
    QPointF operator()(QPointF p) const
    {
        const double r = qDegreesToRadians(degrees);
        const QPointF d = p - centre;
        return centre + QPointF(std::cos(r) * d.x() - std::sin(r) * d.y(), std::sin(r) * d.x() + std::cos(r) * d.y())
               + shift;
    }
};

class SpecialRig
{
public:
    SpecialRig()
    {
        camerasUp = cams.start(0);
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(cams.port()));
        sim::watchWorld(cams, services.world(), mark);
        cams.setWorld([this]() { return services.world().with([this](sim::MachineState& m) { return view(m); }); });
        RunHal::loadExtLib(services.motion.install.app);
        parts = sim::PartsWorld::install(services.core());
    }
    ~SpecialRig()
    {
        VideoSrv::close();
        services.close();
        cams.stop();
    }

    bool ok() const { return camerasUp && services.ok() && parts; }

    // Cameras let go first (a reset of the nodes would lose a light command under way), then the
    // services' reset; the top camera back over the origin mark, every stack mark shown.
    bool reset()
    {
        VideoSrv::close();
        waitUntil([this]() { return cams.streaming(sim::Cam::Ucam) == 0 && cams.streaming(sim::Cam::Dcam) == 0; }, 3000);
        const bool fresh = services.reset();
        mark.setOffset(0, 0);
        mark.setHidden(false);
        hideStackMark(std::string());
        setFiducials({});
        services.world().with([](sim::MachineState& s) {
            s.gantry.fromX = s.gantry.toX = 5000;
            s.gantry.fromY = s.gantry.toY = 40000;
            return 0;
        });
        return fresh;
    }

    // Fiducial marks on the platform (platform mm), drawn by the top camera from now on.
    void setFiducials(const std::vector<sim::CameraWorld::Mark>& marks)
    {
        std::lock_guard<std::mutex> guard(lock);
        fiducials = marks;
    }

    // Takes the mark of one tape stack ("LeftStack02") out of the top camera's picture (empty: none).
    void hideStackMark(const std::string& stack)
    {
        std::lock_guard<std::mutex> guard(lock);
        hidden = stack;
    }

    bool videoOn(const QString& cam) { return VideoSrv::record(cam) && VideoSrv::record(cam)->enable; }

    ServiceRig services;
    sim::CameraServer cams;
    sim::OriginMark mark;
    std::shared_ptr<sim::PartsWorld> parts;

private:
    sim::CameraWorld view(const sim::MachineState& m)
    {
        sim::CameraWorld w = mark.view(m);
        std::lock_guard<std::mutex> guard(lock);
        w.marks.insert(w.marks.end(), fiducials.begin(), fiducials.end());
        const auto at = sim::PartsWorld::pickPoint(hidden);
        if (at)
            for (auto it = w.stackMarks.begin(); it != w.stackMarks.end();)
                it = std::hypot(it->x - (*at)[0], it->y - (*at)[1]) < 1e-6 ? w.stackMarks.erase(it) : it + 1;
        return w;
    }

    std::mutex lock;
    std::string hidden;
    std::vector<sim::CameraWorld::Mark> fiducials;
    bool camerasUp = false;
};

} // namespace servicetest
