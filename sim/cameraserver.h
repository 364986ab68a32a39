#pragma once
// The simulator's two cameras behind a TCP port on 127.0.0.1. Each camera renders frames from the
// machine's state at its own frame rate, encodes them as JPEG and sends them to every connection
// that streams it. The link protocol is the one the program's simulated capture device speaks:
//   "HELLO <ucam|dcam>"  ->  "OK <cam> <width> <height>" | "ERR <reason>"
//   "CTL <v4l2-ctl option>"  ->  "OK" | "ERR <reason>"
//   "STREAMON"   frames follow: 24-byte header "DVF1", sequence, length, 0 (little-endian 32-bit
//                words), the capture time (CLOCK_MONOTONIC microseconds, little-endian 64-bit), then
//                the JPEG bytes
//   "STREAMOFF"  frames stop; the end packet "DVFE" with length 0 follows the last frame

#include "camerascene.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

constexpr int kFrameHeaderSize = 24;

class CameraServer
{
public:
    CameraServer();
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;

    // Listens on 127.0.0.1:port (0 = an ephemeral port). False when it cannot.
    bool start(uint16_t port = 0);
    // Closes every connection and joins every thread; safe to call twice.
    void stop();
    uint16_t port() const { return boundPort; }
    std::string error() const { return lastError; }

    // Where the cameras see the machine: called on a camera thread for every frame.
    void setWorld(std::function<CameraWorld()> source);
    void setRig(const CameraRig& rig);
    CameraRig rig() const;

    // ---- control API (thread-safe) ----
    void setFrameRate(Cam cam, double fps);    // 0: frames only when triggered; default 15
    double frameRate(Cam cam) const;
    // Renders `frames` frames now and sends them to every connection streaming the camera; returns
    // how many connections were streaming.
    int trigger(Cam cam, int frames = 1);
    void setOffline(Cam cam, bool offline);    // unplugged: greetings refused, no frames
    void setCorrupt(Cam cam, bool corrupt);    // frames that are no picture
    void setJpegQuality(int quality);
    int streaming(Cam cam) const;              // connections streaming the camera now
    int framesSent(Cam cam) const;             // frame packets written, all connections
    int greetings(Cam cam) const;              // connections that said HELLO to the camera
    std::vector<std::string> controlLog(Cam cam) const;  // the CTL options taken, in order
    void clearControlLog();
    CameraControls controls(Cam cam) const;
    cv::Mat lastFrame(Cam cam) const;          // the raw frame rendered last (BGR)

    static const char* name(Cam cam) { return cam == Cam::Ucam ? "ucam" : "dcam"; }

private:
    struct Client;
    struct Camera
    {
        double fps = 15;
        bool offline = false;
        bool corrupt = false;
        CameraControls controls;
        std::vector<std::string> log;
        cv::Mat last;
        int sent = 0;
        int hellos = 0;
        uint32_t sequence = 0;
    };

    void acceptLoop();
    void serveClient(std::shared_ptr<Client> client);
    std::string handleLine(Client& client, const std::string& line);
    std::string applyControl(Cam cam, const std::string& option);
    void cameraLoop(Cam cam);
    int produce(Cam cam);
    void wake();

    mutable std::mutex mutex;
    std::condition_variable tick;
    Camera cams[2];
    CameraRig rigData;
    std::function<CameraWorld()> world;
    int quality = 85;
    std::vector<std::shared_ptr<Client>> clients;
    std::mutex produceMutex[2];

    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::thread streamers[2];
    int listenFd = -1;
    int wakeFds[2] = {-1, -1};
    uint16_t boundPort = 0;
    std::string lastError;
};

} // namespace sim
