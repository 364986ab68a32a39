// The bridge exchange round trip on loopback, against a plain 16-byte TCP echo measured in the same
// run: one Socket exchange (request written, reply waited for, checked), the same exchange driven by
// a ReadMsg step in a state machine, and the raw echo. Prints the medians, their ratio and the
// exchanges per second.
#include "exchange.h"
#include "simulator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMutexLocker>
#include <QStateMachine>
#include <QTcpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
std::map<std::string, std::vector<double>> samples;  // microseconds per exchange

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A plain TCP echo server on loopback, serving one client with blocking reads and writes.
class EchoServer
{
public:
    EchoServer()
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listenFd, 1);
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        worker = std::thread([this]() {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[16];
            for (;;) {
                size_t got = 0;
                while (got < sizeof buf) {
                    const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
                    if (n <= 0) {
                        ::close(fd);
                        return;
                    }
                    got += size_t(n);
                }
                if (::send(fd, buf, sizeof buf, MSG_NOSIGNAL) != ssize_t(sizeof buf)) {
                    ::close(fd);
                    return;
                }
            }
        });
    }
    ~EchoServer()
    {
        ::shutdown(listenFd, SHUT_RDWR);
        ::close(listenFd);
        worker.join();
    }
    uint16_t port = 0;

private:
    int listenFd = -1;
    std::thread worker;
};

class EchoClient
{
public:
    explicit EchoClient(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~EchoClient() { ::close(fd); }
    bool roundTrip()
    {
        char buf[16] = {1, 1, 0, 0};
        if (::send(fd, buf, sizeof buf, MSG_NOSIGNAL) != ssize_t(sizeof buf))
            return false;
        size_t got = 0;
        while (got < sizeof buf) {
            const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

private:
    int fd = -1;
};

void BM_TcpEcho16(benchmark::State& state)
{
    EchoServer server;
    EchoClient client(server.port);
    auto& out = samples["echo"];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!client.roundTrip()) {
            state.SkipWithError("echo failed");
            break;
        }
        out.push_back(micros(Clock::now() - t0));
    }
}

// One Socket exchange (MSG_R of a state id) against the simulator, as every step runs it.
void BM_SocketExchange(benchmark::State& state)
{
    sim::Simulator simulator(0.0);
    simulator.start(0);
    Socket::client->abort();
    Socket::configure("127.0.0.1", "127.0.0.1", simulator.port());
    Socket::init();
    const quint8 data[8] = {};
    auto& out = samples["exchange"];
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Socket::init();
        QMutexLocker locker(Socket::lock);
        qint64 received = 0;
        if (Socket::transact(ExtState, MSG_R, data, &received) != Socket::Outcome::Accepted) {
            state.SkipWithError("exchange failed");
            break;
        }
        out.push_back(micros(Clock::now() - t0));
    }
    Socket::client->abort();
}

// The same exchange driven by ReadMsg steps in a state machine: a chain that reads again on every
// end, `range(0)` reads per iteration.
void BM_StepExchange(benchmark::State& state)
{
    sim::Simulator simulator(0.0);
    simulator.start(0);
    Socket::client->abort();
    Socket::configure("127.0.0.1", "127.0.0.1", simulator.port());
    Socket::init();
    const int reads = int(state.range(0));
    auto& out = samples["step"];
    for (auto _ : state) {
        QStateMachine machine;
        auto* root = new Action(&machine, QString());
        auto* read = new ReadMsg(root, QString());
        auto* done = new End(root);
        *root << *read ^ *read;
        read->next(done, read, &Action::abort);
        int left = reads;
        read->startWith([read]() { read->in.fid = ExtState; });
        read->summary([&]() {
            if (--left == 0)
                emit read->abort();
        });
        bool finished = false;
        QObject::connect(root, &QState::finished, [&]() { finished = true; });
        machine.setInitialState(root);
        const auto t0 = Clock::now();
        machine.start();
        for (int spins = 0; !finished && spins < 100000; ++spins)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        out.push_back(micros(Clock::now() - t0) / reads);
        machine.stop();
        if (!finished) {
            state.SkipWithError("step chain did not finish");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * reads);
    Socket::client->abort();
}

// Echo and exchange alternately, so that both see the same load on the machine: the pair that the
// ratio is taken from.
void BM_EchoThenExchange(benchmark::State& state)
{
    EchoServer server;
    EchoClient echo(server.port);
    sim::Simulator simulator(0.0);
    simulator.start(0);
    Socket::client->abort();
    Socket::configure("127.0.0.1", "127.0.0.1", simulator.port());
    Socket::init();
    const quint8 data[8] = {};
    auto& echoes = samples["paired echo"];
    auto& exchanges = samples["paired exchange"];
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool echoed = echo.roundTrip();
        echoes.push_back(micros(Clock::now() - t0));
        t0 = Clock::now();
        Socket::init();
        QMutexLocker locker(Socket::lock);
        qint64 received = 0;
        const bool exchanged = Socket::transact(ExtState, MSG_R, data, &received) == Socket::Outcome::Accepted;
        exchanges.push_back(micros(Clock::now() - t0));
        if (!echoed || !exchanged) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    Socket::client->abort();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}
}

BENCHMARK(BM_TcpEcho16)->MinTime(1.0);
BENCHMARK(BM_SocketExchange)->MinTime(1.0);
BENCHMARK(BM_StepExchange)->Arg(1000)->MinTime(1.0);
BENCHMARK(BM_EchoThenExchange)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});  // keep the figures readable
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double echo = median(samples["echo"]);
    const double exchange = median(samples["exchange"]);
    const double step = median(samples["step"]);
    const double pairedEcho = median(samples["paired echo"]);
    const double pairedExchange = median(samples["paired exchange"]);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nbridge round trip on loopback (median microseconds)\n");
    std::printf("  plain 16-byte TCP echo       %8.1f\n", echo);
    std::printf("  Socket exchange              %8.1f   ratio %.2f\n", exchange, ratio(exchange, echo));
    std::printf("  ReadMsg step exchange        %8.1f   ratio %.2f\n", step, ratio(step, echo));
    std::printf("  alternating, same load: echo %.1f, exchange %.1f, ratio %.2f (target <= 1.50)\n", pairedEcho,
                pairedExchange, ratio(pairedExchange, pairedEcho));
    std::printf("  exchanges per second: Socket %.0f, ReadMsg steps %.0f\n", exchange > 0 ? 1e6 / exchange : 0.0,
                step > 0 ? 1e6 / step : 0.0);
    return 0;
}
