/*
 * Emulates a V4L2 capture device on top of a TCP simulator. open connects and greets with HELLO,
 * ioctl dispatches the buffer requests, and STREAMON starts a receiver thread that reads framed
 * images into user-pointer buffers. Each ring slot moves App → Driver (qbuf, incoming) → Done
 * (deliver, outgoing) → App (dqbuf), with the mutex guarding the ring, both queues and
 * streamOn/broken. control opens its own short connection to send CTL options.
 */
#include "simvideodevice.h"

#include "paths.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {
constexpr int kGreetLimitMs = 1000;
constexpr int kStopLimitMs = 500;
// The length field is checked against this cap before the frame buffer is resized, and a larger
// value ends the receiver.
constexpr uint32_t kMaxFrame = 64u << 20;

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool sendAll(int s, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the send fails instead, and false
        // is returned.
        const ssize_t n = ::send(s, p, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool waitReadable(int s, int ms)
{
    pollfd p{s, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// One answer line of the simulator, within the time limit.
QByteArray readLine(int s, int limitMs)
{
    QByteArray line;
    const qint64 deadline = nowMs() + limitMs;
    // The line is read one byte at a time, so nothing after the newline is taken from the socket.
    // Reaching 256 bytes without a newline, timing out or finding the peer closed all give an
    // empty array.
    while (line.size() < 256) {
        const qint64 left = deadline - nowMs();
        if (left <= 0 || !waitReadable(s, int(left)))
            return QByteArray();
        char c;
        const ssize_t n = ::recv(s, &c, 1, 0);
        if (n <= 0)
            return QByteArray();
        if (c == '\n')
            return line;
        line.append(c);
    }
    return QByteArray();
}

uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

int64_t le64(const char* p)
{
    // The low word comes first, and the cast gives the signed value, so eight 0xFF bytes read as
    // -1.
    return int64_t(uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32);
}

bool captureType(const void* arg)
{
    return static_cast<const v4l2_buffer*>(arg)->type == V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

int fail(int code)
{
    // Follows the ioctl convention of returning -1 with errno set.
    errno = code;
    return -1;
}
}

SimVideoDevice::SimVideoDevice(const QString& camera) : camera(camera) {}

SimVideoDevice::~SimVideoDevice()
{
    close();
}

int SimVideoDevice::connectAndGreet(QString* why)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(simCameraPort());
    const QByteArray host = Paths::bridgeHost().toLatin1();
    if (inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1) {
        *why = QStringLiteral("simulator address %1 is no IPv4 address").arg(QString::fromLatin1(host));
        return -1;
    }
    // The socket is non-blocking only for the connect, so the attempt can be bounded by
    // kGreetLimitMs; blocking mode is restored once connected.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        *why = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    int r = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (r < 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // The connect counts as done only when the socket becomes writable in time and SO_ERROR
        // reports no error.
        r = ::poll(&p, 1, kGreetLimitMs) > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
    }
    if (r < 0) {
        *why = QStringLiteral("no simulator camera at %1:%2").arg(QString::fromLatin1(host)).arg(simCameraPort());
        ::close(s);
        return -1;
    }
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QByteArray answer = sendAll(s, "HELLO " + camera.toLatin1() + "\n") ? readLine(s, kGreetLimitMs) : QByteArray();
    // Any answer not starting with "OK " (with the space) fails the greeting and is returned as
    // the reason.
    if (!answer.startsWith("OK ")) {
        *why = answer.isEmpty() ? QStringLiteral("the simulator does not answer") : QString::fromLatin1(answer);
        ::close(s);
        return -1;
    }
    return s;
}

int SimVideoDevice::open(QString* why)
{
    // Reopening drops the old connection and its stream first. If the new connection fails, sock
    // is -1 and every later ioctl fails with EBADF.
    close();
    sock = connectAndGreet(why);
    return sock;
}

void SimVideoDevice::close()
{
    if (sock < 0)
        return;
    // The stream is stopped while the socket is still open, so STREAMOFF can be sent and the
    // receiver joined.
    streamoff();
    ::close(sock);
    sock = -1;
    std::lock_guard<std::mutex> guard(lock);
    // With the count back at 0, STREAMON fails until a new REQBUFS.
    count = 0;
    broken = false;
    for (Slot& s : ring)
        s = Slot();
}

bool SimVideoDevice::control(const QStringList& options, QString* why)
{
    // control uses its own connection and never touches sock or the stream state.
    const int s = connectAndGreet(why);
    if (s < 0)
        return false;
    bool ok = true;
    for (const QString& option : options) {
        // A line break would split the option into two commands, so the option is refused before
        // anything is sent.
        if (option.contains(QLatin1Char('\n')) || option.contains(QLatin1Char('\r'))) {
            *why = QStringLiteral("bad option");
            ok = false;
            break;
        }
        const QByteArray answer = sendAll(s, "CTL " + option.toLatin1() + "\n") ? readLine(s, kGreetLimitMs) : QByteArray();
        // Only an exact "OK" line passes, and the first failure stops the loop; options before it
        // have already been sent.
        if (answer != "OK") {
            *why = answer.isEmpty() ? QStringLiteral("the simulator does not answer") : QString::fromLatin1(answer);
            ok = false;
            break;
        }
    }
    ::close(s);
    return ok;
}

int SimVideoDevice::ioctl(unsigned long request, void* arg)
{
    if (sock < 0)
        return fail(EBADF);
    switch (request) {
    case VIDIOC_REQBUFS: return reqbufs(arg);
    case VIDIOC_QUERYBUF: return querybuf(arg);
    case VIDIOC_QBUF: return qbuf(arg);
    case VIDIOC_DQBUF: return dqbuf(arg);
    case VIDIOC_STREAMON: return streamon();
    case VIDIOC_STREAMOFF: return streamoff();
    default: return fail(ENOTTY);
    }
}

int SimVideoDevice::reqbufs(void* arg)
{
    auto* r = static_cast<v4l2_requestbuffers*>(arg);
    if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_USERPTR)
        return fail(EINVAL);
    std::lock_guard<std::mutex> guard(lock);
    if (streamOn)
        return fail(EBUSY);
    // The count is capped at maxBuffers and written back to the caller. A count of 0 leaves no
    // buffers, and every slot is reset either way.
    count = int(qMin<quint32>(r->count, maxBuffers));
    r->count = uint32_t(count);
    incoming.clear();
    outgoing.clear();
    for (Slot& s : ring)
        s = Slot();
    return 0;
}

void SimVideoDevice::fill(int index, void* arg) const
{
    const Slot& s = ring[index];
    auto* b = static_cast<v4l2_buffer*>(arg);
    // Only the caller's type survives the memset; every other field is rebuilt from the slot.
    const uint32_t type = b->type;
    std::memset(b, 0, sizeof *b);
    b->index = uint32_t(index);
    b->type = type;
    b->memory = V4L2_MEMORY_USERPTR;
    b->m.userptr = s.user;
    // A slot that has never been queued reports bufferSize as the length the application must
    // supply.
    b->length = s.user ? s.length : bufferSize;
    b->bytesused = s.used;
    b->field = V4L2_FIELD_NONE;
    b->sequence = s.sequence;
    b->timestamp = s.stamp;
    // The flags report the slot's state the way a driver would: QUEUED while the driver holds it,
    // and DONE while it is filled and waiting to be dequeued.
    b->flags = s.flags | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
               | (s.owner == Owner::Driver ? V4L2_BUF_FLAG_QUEUED : 0u)
               | (s.owner == Owner::Done ? V4L2_BUF_FLAG_DONE : 0u);
}

int SimVideoDevice::querybuf(void* arg)
{
    auto* b = static_cast<v4l2_buffer*>(arg);
    std::lock_guard<std::mutex> guard(lock);
    if (!captureType(arg) || b->index >= uint32_t(count))
        return fail(EINVAL);
    fill(int(b->index), arg);
    return 0;
}

int SimVideoDevice::qbuf(void* arg)
{
    auto* b = static_cast<v4l2_buffer*>(arg);
    std::lock_guard<std::mutex> guard(lock);
    if (broken)
        return fail(ENODEV);
    if (!captureType(arg) || b->memory != V4L2_MEMORY_USERPTR || b->index >= uint32_t(count)
        || b->m.userptr == 0 || b->length < bufferSize)
        return fail(EINVAL);
    Slot& s = ring[b->index];
    // Queuing a slot that is already queued, or filled but not yet dequeued, fails with EINVAL.
    if (s.owner != Owner::App)
        return fail(EINVAL);
    s.user = b->m.userptr;
    s.length = b->length;
    s.used = 0;
    s.flags = 0;
    s.owner = Owner::Driver;
    incoming.push_back(int(b->index));
    return 0;
}

int SimVideoDevice::dqbuf(void* arg)
{
    auto* b = static_cast<v4l2_buffer*>(arg);
    std::lock_guard<std::mutex> guard(lock);
    if (!captureType(arg) || b->memory != V4L2_MEMORY_USERPTR)
        return fail(EINVAL);
    if (broken)
        return fail(ENODEV);
    // With nothing filled the call returns EAGAIN instead of blocking.
    if (!streamOn || outgoing.empty())
        return fail(EAGAIN);
    const int index = outgoing.front();
    outgoing.pop_front();
    ring[index].owner = Owner::App;
    fill(index, arg);
    return 0;
}

int SimVideoDevice::streamon()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (count == 0 || broken)
            return fail(EINVAL);
        if (streamOn)
            return 0;
    }
    // The command is sent outside the lock, and a failed send leaves streamOn false.
    if (!sendAll(sock, "STREAMON\n"))
        return fail(EIO);
    // Both flags are reset before the thread starts, so a previous stop cannot end the new
    // receiver at once.
    stopping = false;
    ended = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        streamOn = true;
    }
    receiver = std::thread([this]() { receive(); });
    return 0;
}

int SimVideoDevice::streamoff()
{
    bool wasOn;
    {
        std::lock_guard<std::mutex> guard(lock);
        wasOn = streamOn;
    }
    if (wasOn) {
        // The send result is ignored; stopReceiver decides from the end packet whether the
        // connection is still in step.
        sendAll(sock, "STREAMOFF\n");
        stopReceiver();
    }
    std::lock_guard<std::mutex> guard(lock);
    streamOn = false;
    incoming.clear();
    outgoing.clear();
    // Every slot goes back to the application whatever its state was, and the slots keep their
    // user pointers.
    for (int i = 0; i < count; ++i)
        ring[i].owner = Owner::App;
    return 0;
}

void SimVideoDevice::stopReceiver()
{
    // This flag bounds the join: once readExactly sees it, it returns false after kStopLimitMs.
    stopping = true;
    if (receiver.joinable())
        receiver.join();
    // Without the end packet the stream is out of step: the connection can no longer be used.
    if (!ended) {
        std::lock_guard<std::mutex> guard(lock);
        broken = true;
    }
}

bool SimVideoDevice::readExactly(int s, char* out, size_t n, bool* gone)
{
    qint64 deadline = 0;
    while (n > 0) {
        // The deadline starts the first time the flag is seen, and reading goes on until then so
        // the end packet can still arrive.
        if (stopping) {
            if (!deadline)
                deadline = nowMs() + kStopLimitMs;
            else if (nowMs() > deadline)
                return false;
        }
        // Short 20 ms waits let the loop notice the stop flag; until the flag is set it waits
        // indefinitely.
        if (!waitReadable(s, 20))
            continue;
        const ssize_t got = ::recv(s, out, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *gone = true;
            return false;
        }
        out += got;
        n -= size_t(got);
    }
    return true;
}

void SimVideoDevice::receive()
{
    QByteArray frame;
    bool gone = false;
    for (;;) {
        char head[24];
        if (!readExactly(sock, head, sizeof head, &gone))
            break;
        // The 24-byte header holds the tag at offset 0, the sequence at 4, the payload length at 8
        // and the capture time in microseconds at 16, all little-endian.
        const uint32_t length = le32(head + 8);
        // An end tag stops the loop cleanly, so the connection is not marked broken.
        if (std::memcmp(head, "DVFE", 4) == 0) {
            ended = true;
            break;
        }
        // An unknown tag or an oversized length ends reception and marks the connection broken.
        if (std::memcmp(head, "DVF1", 4) != 0 || length > kMaxFrame)
            break;
        frame.resize(int(length));
        if (!readExactly(sock, frame.data(), length, &gone))
            break;
        deliver(frame, le32(head + 4), le64(head + 16));
    }
    if (!ended) {
        std::lock_guard<std::mutex> guard(lock);
        broken = true;
    }
}

std::function<void(const QString&, int64_t, int64_t)> SimVideoDevice::arrivalHook;

void SimVideoDevice::deliver(const QByteArray& jpeg, uint32_t sequence, int64_t captureUs)
{
    // The hook runs on the receiver thread before the lock is taken, and receives the camera, the
    // capture time and the arrival time, both in microseconds.
    if (arrivalHook) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        arrivalHook(camera, captureUs, int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    }
    std::lock_guard<std::mutex> guard(lock);
    ++receivedFrames;
    // When no buffer is queued the frame is counted as dropped and discarded.
    if (incoming.empty()) {
        ++droppedFrames;
        return;
    }
    const int index = incoming.front();
    incoming.pop_front();
    Slot& s = ring[index];
    // A frame longer than the buffer is cut to fit and flagged with V4L2_BUF_FLAG_ERROR; for
    // example, 5000 bytes into a 4096-byte buffer gives used 4096 plus the error flag.
    const uint32_t n = qMin<uint32_t>(uint32_t(jpeg.size()), s.length);
    std::memcpy(reinterpret_cast<void*>(s.user), jpeg.constData(), n);
    s.used = n;
    s.flags = n < uint32_t(jpeg.size()) ? V4L2_BUF_FLAG_ERROR : 0u;
    s.sequence = sequence;
    // Stamped, as a driver does, with when the frame was taken, not when it got here.
    s.stamp.tv_sec = time_t(captureUs / 1000000);
    s.stamp.tv_usec = suseconds_t(captureUs % 1000000);
    s.owner = Owner::Done;
    outgoing.push_back(index);
}

int SimVideoDevice::filled() const
{
    std::lock_guard<std::mutex> guard(lock);
    return int(outgoing.size());
}
