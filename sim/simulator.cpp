/*
 * Runs a loopback TCP server on one worker thread. start binds and listens, then serve accepts one
 * client at a time and hands it to serveClient, which cuts the byte stream into whole frames for
 * the bridge core and writes back its replies. fdMutex guards clientFd and stopping, so stop and
 * dropConnection can shut sockets from other threads and wake a blocked accept or recv.
 */
#include "simulator.h"

#include <canmsg.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {
// Loops until every byte is written. MSG_NOSIGNAL makes a vanished peer an error return instead of
// SIGPIPE, and a zero or failing send gives false.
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
    // Cleared so that a server stopped before can be started again.
    stopping = false;
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        lastError = std::strerror(errno);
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
        ::close(listenFd);
        listenFd = -1;
        return false;
    }
    // getsockname reports the port actually bound, which is the one the system picked when port 0
    // was asked for.
    boundPort = ntohs(addr.sin_port);
    worker = std::thread([this]() { serve(); });
    return true;
}

void Simulator::stop()
{
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> guard(fdMutex);
            stopping = true;
            if (clientFd >= 0)
                ::shutdown(clientFd, SHUT_RDWR);
            ::shutdown(listenFd, SHUT_RDWR);  // wakes the accept
        }
        worker.join();
    }
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
}

void Simulator::dropConnection()
{
    std::lock_guard<std::mutex> guard(fdMutex);
    if (clientFd >= 0)
        ::shutdown(clientFd, SHUT_RDWR);
}

void Simulator::serve()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard<std::mutex> guard(fdMutex);
            // stopping is checked under the same lock before clientFd is published, so either stop
            // sees this fd and shuts it, or the worker sees stopping and closes it itself.
            if (stopping) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            clientFd = fd;
        }
        if (fd < 0) {
            // An interrupted or aborted accept is retried. Any other failure ends the worker.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++accepted;
        connected = true;
        bridge.connectionEvent(true);
        serveClient(fd);
        {
            std::lock_guard<std::mutex> guard(fdMutex);
            // Cleared under the lock before close, so another thread cannot shut a descriptor
            // number that may already be reused.
            clientFd = -1;
        }
        ::close(fd);
        connected = false;
        bridge.connectionEvent(false);
    }
}

// Blocking reads: one system call in and one out per request, as lean as a plain echo.
void Simulator::serveClient(int fd)
{
    uint8_t buffer[RTX_BUF_SIZE];
    size_t filled = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer + filled, sizeof buffer - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the client went away, or the connection was shut down
        filled += size_t(n);
        size_t used = 0;
        // Only whole frames are handled; a trailing partial frame waits in the buffer for the next
        // recv.
        for (; filled - used >= RTX_FRAME_SIZE; used += RTX_FRAME_SIZE) {
            const BridgeCore::Reply reply = bridge.handle(buffer + used);
            if (reply.drop)
                return;
            if (reply.bytes.empty())
                continue;
            if (reply.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            // A splitAt above zero sends the reply in two writes with pauseMs between them. For
            // example, a 16-byte reply with splitAt 4 goes out as 4 bytes, then 12.
            const size_t first = reply.splitAt > 0 ? size_t(reply.splitAt) : reply.bytes.size();
            if (!sendAll(fd, reply.bytes.data(), first))
                return;
            if (first < reply.bytes.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
                if (!sendAll(fd, reply.bytes.data() + first, reply.bytes.size() - first))
                    return;
            }
        }
        // Moves the partial frame to the front. With 16-byte frames, 40 bytes received leave 8
        // after two frames are handled.
        std::memmove(buffer, buffer + used, filled - used);
        filled -= used;
    }
}

} // namespace sim
