/*
 * Serves the simulator's two cameras over a loopback TCP socket using several kinds of thread.
 * start opens the listener and a wake pipe, then launches one accept thread and one frame thread
 * per camera. The accept thread gives each connection its own reader thread, which splits input
 * into lines and answers them through handleLine. Frame threads pace themselves on the condition
 * variable tick and call produce, which copies the shared state under mutex, renders and encodes
 * outside it, then writes each frame under the connection's writeLock. stop sets stopping, wakes
 * every waiter and joins the threads before closing descriptors.
 */
#include "cameraserver.h"

#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// Loops because send may take only part of the buffer. EINTR retries, while an error or a zero
// return gives false. MSG_NOSIGNAL turns a write to a closed peer into a failure instead of
// SIGPIPE.
bool sendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Writes least significant byte first, so 0x01020304 becomes 04 03 02 01 whatever the host byte
// order.
void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

// magic, sequence, length, 0, then the capture time as a 64-bit word (low half first).
void header(unsigned char* out, const char* magic, uint32_t sequence, uint32_t length, int64_t captureUs = 0)
{
    std::memcpy(out, magic, 4);
    putLe32(out + 4, sequence);
    putLe32(out + 8, length);
    putLe32(out + 12, 0);
    // The signed time goes through uint64_t so plain shifts split it; 0x0000000100000002 writes 2,
    // then 1.
    putLe32(out + 16, uint32_t(uint64_t(captureUs)));
    putLe32(out + 20, uint32_t(uint64_t(captureUs) >> 32));
}

// CLOCK_MONOTONIC in microseconds: the clock a capture driver stamps its buffers with, shared by
// every process on the machine.
int64_t monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds and nanoseconds fold into microseconds: 3 s and 2500000 ns give 3002500.
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool parseInt(const std::string& text, int* out)
{
    // strtol must consume the whole string, so "12x" or an empty value is rejected.
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end)
        return false;
    *out = int(v);
    return true;
}

int camIndex(const std::string& name)
{
    // The index selects the cams slot and is later cast back to Cam; -1 rejects the greeting.
    return name == "ucam" ? 0 : name == "dcam" ? 1 : -1;
}

} // namespace

// Per-connection state shared by its reader thread, the frame threads and stop. cam stays -1 until
// a HELLO succeeds. streaming and done are atomics read without mutex. writeLock keeps a frame's
// header and body from interleaving with a reply or the end packet.
struct CameraServer::Client
{
    int fd = -1;
    int cam = -1;
    std::atomic<bool> streaming{false};
    std::atomic<bool> done{false};
    std::mutex writeLock;
    std::thread thread;
};

CameraServer::CameraServer()
{
    // Until someone tells them about the machine, the cameras see an empty platform.
    world = []() { return CameraWorld(); };
}

CameraServer::~CameraServer()
{
    stop();
}

bool CameraServer::start(uint16_t port)
{
    // A running server is left as it is, so a second start reports success without rebinding.
    if (acceptor.joinable())
        return true;
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If any step fails, errno's text is kept for error() and the socket is closed; no thread is
    // started.
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(listenFd, 8) < 0
        || ::pipe2(wakeFds, O_CLOEXEC) < 0) {
        lastError = std::strerror(errno);
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks the port, so the real one is read back for port().
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    // Cleared before the threads exist, so a server stopped earlier can start again.
    stopping = false;
    acceptor = std::thread([this]() { acceptLoop(); });
    streamers[0] = std::thread([this]() { cameraLoop(Cam::Ucam); });
    streamers[1] = std::thread([this]() { cameraLoop(Cam::Dcam); });
    return true;
}

void CameraServer::wake()
{
    const char c = 'x';
    // One byte on the pipe makes the accept thread's poll return at once instead of after 200 ms.
    if (wakeFds[1] >= 0)
        (void)!::write(wakeFds[1], &c, 1);
}

void CameraServer::stop()
{
    if (!acceptor.joinable())
        return;
    // Order matters. stopping is set first, then wake and notify make the accept and frame threads
    // see it. The client list is taken only after they are joined, so no connection can be added
    // behind it.
    stopping = true;
    wake();
    tick.notify_all();
    acceptor.join();
    for (std::thread& t : streamers)
        if (t.joinable())
            t.join();
    std::vector<std::shared_ptr<Client>> all;
    {
        std::lock_guard<std::mutex> guard(mutex);
        all.swap(clients);
    }
    for (auto& c : all)
        ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : all) {
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
    ::close(listenFd);
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    // Resetting to -1 lets wake skip the closed pipe.
    listenFd = wakeFds[0] = wakeFds[1] = -1;
}

void CameraServer::acceptLoop()
{
    while (!stopping) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        // The 200 ms limit means finished connections are reaped and stopping is seen even with no
        // traffic. EINTR counts as a timeout.
        if (::poll(fds, 2, 200) < 0 && errno != EINTR)
            break;
        // Connections that have ended are joined here, so their number stays small.
        std::vector<std::shared_ptr<Client>> finished;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (auto it = clients.begin(); it != clients.end();) {
                if ((*it)->done) {
                    finished.push_back(*it);
                    it = clients.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& c : finished) {
            // done is the reader's last step, so this join returns promptly; it runs outside
            // mutex.
            c->thread.join();
            ::close(c->fd);
        }
        if (stopping || !(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval limit{2, 0};  // a reader that stops reading never holds a camera for long
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        // The thread starts while mutex is held, so the reaper cannot see this client before its
        // thread member is assigned.
        std::lock_guard<std::mutex> guard(mutex);
        clients.push_back(client);
        client->thread = std::thread([this, client]() { serveClient(client); });
    }
}

void CameraServer::serveClient(std::shared_ptr<Client> client)
{
    std::string pending;
    char chunk[512];
    // A 100 ms poll lets stopping be checked regularly. A closed peer or read error ends the
    // connection.
    while (!stopping) {
        pollfd p{client->fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        pending.append(chunk, size_t(n));
        size_t eol;
        // A line may span chunks, or one chunk may hold several lines. "HELLO uc" then
        // "am\nSTREAMON\n" answers two lines. A trailing partial line stays in pending.
        while ((eol = pending.find('\n')) != std::string::npos) {
            const std::string answer = handleLine(*client, pending.substr(0, eol));
            pending.erase(0, eol + 1);
            if (!answer.empty()) {
                std::lock_guard<std::mutex> guard(client->writeLock);
                // Replies take writeLock so they never land inside a frame that produce is
                // writing.
                sendAll(client->fd, (answer + "\n").data(), answer.size() + 1);
            }
        }
        // More than 4096 bytes without a newline ends the connection.
        if (pending.size() > 4096)
            break;
    }
    // streaming is cleared first so produce stops choosing this client; done then lets the accept
    // thread reap it.
    client->streaming = false;
    client->done = true;
}

std::string CameraServer::handleLine(Client& client, const std::string& line)
{
    // Until a HELLO names a known, online camera, every line gets an error. A good greeting binds
    // the connection to that camera for good and counts in hellos.
    if (client.cam < 0) {
        const int cam = line.rfind("HELLO ", 0) == 0 ? camIndex(line.substr(6)) : -1;
        std::lock_guard<std::mutex> guard(mutex);
        if (cam < 0)
            return "ERR unknown camera";
        if (cams[cam].offline)
            return "ERR camera offline";
        client.cam = cam;
        ++cams[cam].hellos;
        // Echoes the name as sent and the rig size, e.g. "OK dcam 640 480" for a 640 by 480 rig.
        return "OK " + line.substr(6) + " " + std::to_string(rigData.width) + " " + std::to_string(rigData.height);
    }
    if (line.rfind("CTL ", 0) == 0)
        return applyControl(Cam(client.cam), line.substr(4));
    if (line == "STREAMON") {
        // No reply; the next frame produce makes for this camera is the answer.
        client.streaming = true;
        return std::string();
    }
    if (line == "STREAMOFF") {
        // The end packet follows the last frame: the reader knows the stream is over.
        std::lock_guard<std::mutex> guard(client.writeLock);
        // Clearing streaming under writeLock lets a frame already being written finish. produce
        // rechecks streaming under the same lock, so the end packet is last.
        client.streaming = false;
        unsigned char end[kFrameHeaderSize];
        header(end, "DVFE", 0, 0);
        sendAll(client.fd, end, sizeof end);
        return std::string();
    }
    return "ERR unknown request";
}

std::string CameraServer::applyControl(Cam cam, const std::string& option)
{
    std::lock_guard<std::mutex> guard(mutex);
    Camera& c = cams[int(cam)];
    // Every option is logged, rejected ones included.
    c.log.push_back(option);
    CameraControls& ctl = c.controls;
    const std::string setCtrl = "--set-ctrl=", setFmt = "--set-fmt-video=";
    if (option.rfind(setCtrl, 0) == 0) {
        const std::string rest = option.substr(setCtrl.size());
        const size_t eq = rest.find('=');
        int value = 0;
        // Takes the form name=value: "--set-ctrl=focus_absolute=120" sets focusAbsolute to 120. A
        // missing '=' or a non-number gives "ERR bad value" before the name is checked.
        if (eq == std::string::npos || !parseInt(rest.substr(eq + 1), &value))
            return "ERR bad value";
        const std::string control = rest.substr(0, eq);
        int* target = control == "exposure_absolute" ? &ctl.exposureAbsolute
                      : control == "focus_absolute"  ? &ctl.focusAbsolute
                      : control == "exposure_auto"   ? &ctl.exposureAuto
                      : control == "focus_auto"      ? &ctl.focusAuto
                                                     : nullptr;
        if (!target)
            return "ERR unknown control";
        *target = value;
        return "OK";
    }
    if (option == setFmt + "pixelformat=MJPG")
        return ctl.pixelFormat = "MJPG", "OK";
    int w = 0, h = 0;
    const std::string fmt = option.rfind(setFmt, 0) == 0 ? option.substr(setFmt.size()) : std::string();
    const size_t comma = fmt.find(",height=");
    // Only "width=W,height=H" with both positive is taken, e.g. "width=1280,height=720". Another
    // key order or an extra key fails the height parse.
    if (fmt.rfind("width=", 0) == 0 && comma != std::string::npos && parseInt(fmt.substr(6, comma - 6), &w)
        && parseInt(fmt.substr(comma + 8), &h) && w > 0 && h > 0) {
        ctl.width = w;
        ctl.height = h;
        return "OK";
    }
    return "ERR unsupported option";
}

void CameraServer::cameraLoop(Cam cam)
{
    using clock = std::chrono::steady_clock;
    // Frames follow a fixed grid from next rather than a sleep after each frame, so render time
    // doesn't lower the rate.
    auto next = clock::now();
    while (!stopping) {
        double fps;
        {
            std::lock_guard<std::mutex> guard(mutex);
            fps = cams[int(cam)].fps;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // At rate 0 the thread rechecks every 50 ms, or when setFrameRate notifies, and resets
        // next so a new rate starts from now.
        if (fps <= 0) {
            tick.wait_for(lock, std::chrono::milliseconds(50));
            next = clock::now();
            continue;
        }
        // At 15 fps next advances about 66.7 ms.
        next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
        // A thread that fell behind restarts from now instead of bursting frames to catch up.
        if (next < clock::now())
            next = clock::now();
        // Only stopping ends this wait early; a rate change takes effect after this period.
        tick.wait_until(lock, next, [this]() { return stopping.load(); });
        // Rechecked after the wait, so a rate set to 0 meanwhile skips the frame.
        const bool due = cams[int(cam)].fps > 0;
        lock.unlock();
        if (!stopping && due)
            produce(cam);
    }
}

int CameraServer::produce(Cam cam)
{
    const int c = int(cam);
    // Serializes the frame thread and trigger for one camera, so its sequence numbers follow
    // capture order.
    std::lock_guard<std::mutex> one(produceMutex[c]);
    std::function<CameraWorld()> source;
    CameraRig rig;
    CameraControls ctl;
    bool corrupt;
    int q;
    std::vector<std::shared_ptr<Client>> targets;
    {
        // Everything needed is copied under mutex so rendering and encoding run without it.
        std::lock_guard<std::mutex> guard(mutex);
        if (cams[c].offline)
            return 0;
        for (auto& client : clients)
            if (client->cam == c && client->streaming && !client->done)
                targets.push_back(client);
        source = world;
        rig = rigData;
        ctl = cams[c].controls;
        corrupt = cams[c].corrupt;
        q = quality;
    }
    // With no streaming client nothing is rendered and the sequence is unchanged.
    if (targets.empty())
        return 0;
    // The exposure: the machine as it stands now, whatever the encoding and sending take after.
    const int64_t captureUs = monotonicUs();
    const cv::Mat frame = renderFrame(cam, source(), rig, ctl);
    std::vector<uchar> jpeg;
    if (corrupt) {
        // 4096 pseudo-random bytes seeded with the pixel count, so one frame size always gives the
        // same bytes.
        std::mt19937 noise(uint32_t(frame.total()));
        jpeg.resize(4096);
        for (uchar& b : jpeg)
            b = uchar(noise());
    } else {
        cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, q});
    }
    uint32_t sequence;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Starts at 1 and counts frames produced, even if every send fails.
        sequence = ++cams[c].sequence;
        cams[c].last = frame;
    }
    unsigned char head[kFrameHeaderSize];
    header(head, "DVF1", sequence, uint32_t(jpeg.size()), captureUs);
    int sent = 0;
    for (auto& client : targets) {
        std::lock_guard<std::mutex> guard(client->writeLock);
        // A STREAMOFF since the snapshot stops this frame. A failed send to one connection doesn't
        // stop the others.
        if (client->streaming && sendAll(client->fd, head, sizeof head) && sendAll(client->fd, jpeg.data(), jpeg.size()))
            ++sent;
    }
    std::lock_guard<std::mutex> guard(mutex);
    cams[c].sent += sent;
    // Returns the connections targeted; sent counts successful writes.
    return int(targets.size());
}

void CameraServer::setWorld(std::function<CameraWorld()> source)
{
    std::lock_guard<std::mutex> guard(mutex);
    // An empty function falls back to the empty world, so produce can always call source.
    world = source ? std::move(source) : []() { return CameraWorld(); };
}

void CameraServer::setRig(const CameraRig& rig)
{
    std::lock_guard<std::mutex> guard(mutex);
    rigData = rig;
}

CameraRig CameraServer::rig() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return rigData;
}

void CameraServer::setFrameRate(Cam cam, double fps)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Negative rates become 0. The notify wakes a thread waiting in the rate-0 branch.
        cams[int(cam)].fps = fps < 0 ? 0 : fps;
    }
    tick.notify_all();
}

double CameraServer::frameRate(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].fps;
}

int CameraServer::trigger(Cam cam, int frames)
{
    int reached = 0;
    // Only the last frame's count is returned; frames of 0 or less render nothing and return 0.
    for (int i = 0; i < frames; ++i)
        reached = produce(cam);
    return reached;
}

void CameraServer::setOffline(Cam cam, bool offline)
{
    std::lock_guard<std::mutex> guard(mutex);
    cams[int(cam)].offline = offline;
}

void CameraServer::setCorrupt(Cam cam, bool corrupt)
{
    std::lock_guard<std::mutex> guard(mutex);
    cams[int(cam)].corrupt = corrupt;
}

void CameraServer::setJpegQuality(int q)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Clamped: 0 becomes 1 and 120 becomes 100.
    quality = q < 1 ? 1 : q > 100 ? 100 : q;
}

int CameraServer::streaming(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    for (const auto& client : clients)
        n += client->cam == int(cam) && client->streaming && !client->done;
    return n;
}

int CameraServer::framesSent(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].sent;
}

int CameraServer::greetings(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].hellos;
}

std::vector<std::string> CameraServer::controlLog(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].log;
}

void CameraServer::clearControlLog()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (Camera& c : cams)
        c.log.clear();
}

CameraControls CameraServer::controls(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].controls;
}

cv::Mat CameraServer::lastFrame(Cam cam) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return cams[int(cam)].last;
}

} // namespace sim
