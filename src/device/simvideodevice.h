#pragma once
// A camera of the machine simulator, reached over loopback, behaving as a V4L2 capture driver with
// user-pointer buffers: REQBUFS, QUERYBUF, QBUF, DQBUF (non-blocking), STREAMON and STREAMOFF.
//
// Link protocol (one TCP connection per open device, text lines from the program):
//   "HELLO <cam>"        first line; the simulator answers "OK <cam> <width> <height>" or "ERR ..."
//   "CTL <option>"       one v4l2-ctl option ("--set-ctrl=exposure_absolute=500"); "OK" or "ERR ..."
//   "STREAMON"           the simulator starts sending frames; no text answer follows
//   "STREAMOFF"          the simulator stops and sends the end packet
// Frames: a 24-byte header ("DVF1", sequence, length, reserved as little-endian 32-bit words, then
// the capture time in CLOCK_MONOTONIC microseconds as a little-endian 64-bit word) and `length`
// bytes of JPEG. The end packet is the header "DVFE" with length 0. Buffers carry the capture time
// as their monotonic time stamp.
// As a driver does, a frame arriving while no buffer is queued is dropped.

#include "videodevice.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/time.h>
#include <thread>

class SimVideoDevice : public VideoDevice
{
public:
    explicit SimVideoDevice(const QString& camera);
    ~SimVideoDevice() override;

    int open(QString* why) override;
    void close() override;
    int ioctl(unsigned long request, void* arg) override;
    bool control(const QStringList& options, QString* why) override;

    // The buffer size the driver asks for: enough for any JPEG frame of the simulator.
    static constexpr uint32_t bufferSize = 2048u * 1536u;
    static constexpr int maxBuffers = 8;

    // For tests: frames waiting in filled buffers, frames dropped for want of a queued buffer,
    // frames received in all.
    int filled() const;
    int dropped() const { return droppedFrames.load(); }
    int received() const { return receivedFrames.load(); }
    bool streaming() const { return streamOn; }
    // For measuring: when set (before any device opens), called on the receiving thread with each
    // frame's camera, capture time and arrival time (CLOCK_MONOTONIC, microseconds).
    static std::function<void(const QString& camera, int64_t captureUs, int64_t arrivalUs)> arrivalHook;

private:
    enum class Owner { App, Driver, Done };
    struct Slot {
        unsigned long user = 0;
        uint32_t length = 0;
        uint32_t used = 0;
        uint32_t flags = 0;
        uint32_t sequence = 0;
        timeval stamp{};
        Owner owner = Owner::App;
    };

    int connectAndGreet(QString* why);
    int reqbufs(void* arg);
    int querybuf(void* arg);
    int qbuf(void* arg);
    int dqbuf(void* arg);
    int streamon();
    int streamoff();
    void receive();
    bool readExactly(int s, char* out, size_t n, bool* ended);
    void deliver(const QByteArray& jpeg, uint32_t sequence, int64_t captureUs);
    void stopReceiver();
    void fill(int index, void* arg) const;

    const QString camera;
    int sock = -1;

    mutable std::mutex lock;
    Slot ring[maxBuffers];
    int count = 0;
    std::deque<int> incoming;  // queued by the program, in order
    std::deque<int> outgoing;  // filled, in order
    bool streamOn = false;
    bool broken = false;       // the link failed: requests report the device gone

    std::thread receiver;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ended{false};
    std::atomic<int> droppedFrames{0};
    std::atomic<int> receivedFrames{0};
};
