#include "simulator.h"

#include <canmsg.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {
constexpr char WakeStop = 's';
constexpr char WakeDrop = 'd';

bool sendAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}
}

Simulator::Simulator(double timeScale) : bridge(timeScale) {}

Simulator::~Simulator() { stop(); }

bool Simulator::start(uint16_t port)
{
    if (running())
        return true;
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        lastError = std::strerror(errno);
        stop();
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, whatever the caller wants
    socklen_t len = sizeof addr;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd, 1) != 0
        || ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        lastError = std::strerror(errno);
        stop();
        return false;
    }
    boundPort = ntohs(addr.sin_port);
    worker = std::thread([this]() { serve(); });
    return true;
}

void Simulator::stop()
{
    if (worker.joinable()) {
        wake(WakeStop);
        worker.join();
    }
    for (int* fd : {&listenFd, &wakeFds[0], &wakeFds[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Simulator::wake(char why)
{
    if (wakeFds[1] >= 0)
        (void)!::write(wakeFds[1], &why, 1);
}

void Simulator::dropConnection() { wake(WakeDrop); }

void Simulator::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents) {
            char why = 0;
            bool stopNow = false;
            while (::read(wakeFds[0], &why, 1) == 1)
                stopNow = stopNow || why == WakeStop;
            if (stopNow)
                return;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++accepted;
        connected = true;
        bridge.connectionEvent(true);
        const bool goOn = serveClient(fd);
        ::close(fd);
        connected = false;
        bridge.connectionEvent(false);
        if (!goOn)
            return;
    }
}

bool Simulator::serveClient(int fd)
{
    uint8_t buffer[RTX_BUF_SIZE];
    size_t filled = 0;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (fds[1].revents) {
            char why = 0;
            bool stopNow = false, drop = false;
            while (::read(wakeFds[0], &why, 1) == 1) {
                stopNow = stopNow || why == WakeStop;
                drop = drop || why == WakeDrop;
            }
            if (stopNow)
                return false;
            if (drop)
                return true;
        }
        if (!fds[0].revents)
            continue;
        const ssize_t n = ::recv(fd, buffer + filled, sizeof buffer - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;  // the client went away
        filled += size_t(n);
        size_t used = 0;
        for (; filled - used >= RTX_FRAME_SIZE; used += RTX_FRAME_SIZE) {
            const BridgeCore::Reply reply = bridge.handle(buffer + used);
            if (reply.drop)
                return true;
            if (reply.bytes.empty())
                continue;
            const size_t first = reply.splitAt > 0 ? size_t(reply.splitAt) : reply.bytes.size();
            if (!sendAll(fd, reply.bytes.data(), first))
                return true;
            if (first < reply.bytes.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
                if (!sendAll(fd, reply.bytes.data() + first, reply.bytes.size() - first))
                    return true;
            }
        }
        std::memmove(buffer, buffer + used, filled - used);
        filled -= used;
    }
}

} // namespace sim
