#pragma once
// The machine simulator: the bridge core behind a TCP server on 127.0.0.1, served by its own thread.
// One client at a time; after a drop the next connection is taken. The stream is cut into 16-byte
// requests and each is answered as the core decides (normally one 16-byte reply in one write).

#include "bridgecore.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class Simulator
{
public:
    explicit Simulator(double timeScale = 1.0);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on 127.0.0.1:port (0 = an ephemeral port) and starts serving. False when it cannot.
    bool start(uint16_t port = 0);
    // Closes every socket and joins the thread; safe to call twice.
    void stop();
    bool running() const { return worker.joinable(); }
    uint16_t port() const { return boundPort; }
    std::string error() const { return lastError; }

    BridgeCore& core() { return bridge; }

    // Closes the current client connection (the next request of the client finds it gone).
    void dropConnection();
    // Connections accepted so far, and whether a client is connected now.
    int connections() const { return accepted.load(); }
    bool clientConnected() const { return connected.load(); }

private:
    void serve();
    void serveClient(int fd);

    BridgeCore bridge;
    std::thread worker;
    int listenFd = -1;
    // The served connection; other threads end it (and the accept wait) with shutdown().
    std::mutex fdMutex;
    int clientFd = -1;
    bool stopping = false;
    uint16_t boundPort = 0;
    std::string lastError;
    std::atomic<int> accepted{0};
    std::atomic<bool> connected{false};
};

} // namespace sim
