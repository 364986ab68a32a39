// The bridge exchange round trip on loopback, against a plain 16-byte TCP echo measured in the same
// run: one Socket exchange (request written, reply waited for, checked), the same exchange driven by
// a ReadMsg step in a state machine, and the raw echo. Prints the medians and the exchanges per
// second, and the exchange/echo ratio taken block by block: where the two threads of a round trip
// wake decides between two modes (about 10 and 55 us), and a mode lasts much longer than a block,
// so each block of exchanges is compared with the block of echoes beside it, with the servers and
// the client each kept on one processor.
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
#include <cstring>
#include <chrono>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int BlockPairs = 60;
constexpr int BlockSize = 300;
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
            // As the simulator serves: blocking reads into a buffer, each whole frame answered.
            char buf[2048];
            size_t filled = 0;
            for (;;) {
                const ssize_t n = ::recv(fd, buf + filled, sizeof buf - filled, 0);
                if (n <= 0)
                    break;
                filled += size_t(n);
                size_t used = 0;
                for (; filled - used >= 16; used += 16)
                    if (::send(fd, buf + used, 16, MSG_NOSIGNAL) != 16)
                        break;
                std::memmove(buf, buf + used, filled - used);
                filled -= used;
            }
            ::close(fd);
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
    // Waits for the reply as the exchange does: poll, then one read of what arrived.
    bool roundTrip()
    {
        char buf[16] = {1, 1, 0, 0};
        if (::send(fd, buf, sizeof buf, MSG_NOSIGNAL) != ssize_t(sizeof buf))
            return false;
        size_t got = 0;
        while (got < sizeof buf) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 64) <= 0)
                return false;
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

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The value below which `share` (0..1) of `v` lies.
double quantile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(share * double(v.size() - 1) + 0.5))];
}

struct BlockRatios {
    std::vector<double> ratios;   // median exchange / median echo of each pair of blocks
    std::vector<double> echoes;   // block medians, microseconds
    std::vector<double> exchanges;
};

// The median of `size` timed calls of `once` (which answers whether it worked), or -1 on a failure.
template<class F> double blockMedian(int size, F once)
{
    std::vector<double> t;
    for (int i = 0; i < size; ++i) {
        const auto t0 = Clock::now();
        if (!once())
            return -1;
        t.push_back(micros(Clock::now() - t0));
    }
    return median(t);
}

// Keeps the calling thread (and the threads it starts from now on) on one of the processors it may
// use: the `index`-th of them, or the last when there are fewer.
void pinTo(int index)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    int chosen = -1;
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE && seen <= index; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            chosen = cpu;
            ++seen;
        }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void unpin(const cpu_set_t& all) { pthread_setaffinity_np(pthread_self(), sizeof all, &all); }

// Blocks of `size` exchanges alternating with blocks of as many echoes (which goes first alternates
// too). Both servers are threads with blocking reads started on one processor, the client on
// another, so that every reply of either kind wakes the client across the same pair of processors.
BlockRatios blockRatios(int pairs, int size)
{
    cpu_set_t all;
    pthread_getaffinity_np(pthread_self(), sizeof all, &all);
    pinTo(1);   // inherited by the two server threads
    EchoServer server;
    sim::Simulator simulator(0.0);
    simulator.start(0);
    pinTo(0);
    EchoClient echo(server.port);
    Socket::client->abort();
    Socket::configure("127.0.0.1", "127.0.0.1", simulator.port());
    Socket::init();
    const quint8 data[8] = {};
    auto echoOnce = [&]() { return echo.roundTrip(); };
    auto exchangeOnce = [&]() {
        Socket::init();
        QMutexLocker locker(Socket::lock);
        qint64 received = 0;
        return Socket::transact(ExtState, MSG_R, data, &received) == Socket::Outcome::Accepted;
    };
    BlockRatios out;
    for (int pair = 0; pair < pairs; ++pair) {
        double e = 0, x = 0;
        if (pair % 2 == 0) {
            e = blockMedian(size, echoOnce);
            x = blockMedian(size, exchangeOnce);
        } else {
            x = blockMedian(size, exchangeOnce);
            e = blockMedian(size, echoOnce);
        }
        if (e <= 0 || x <= 0)
            break;
        out.echoes.push_back(e);
        out.exchanges.push_back(x);
        out.ratios.push_back(x / e);
    }
    Socket::client->abort();
    unpin(all);
    return out;
}
}

BENCHMARK(BM_TcpEcho16)->MinTime(1.0);
BENCHMARK(BM_SocketExchange)->MinTime(1.0);
BENCHMARK(BM_StepExchange)->Arg(1000)->MinTime(1.0);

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
    const BlockRatios blocks = blockRatios(BlockPairs, BlockSize);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nbridge round trip on loopback (median microseconds)\n");
    std::printf("  plain 16-byte TCP echo       %8.1f\n", echo);
    std::printf("  Socket exchange              %8.1f   ratio %.2f\n", exchange, ratio(exchange, echo));
    std::printf("  ReadMsg step exchange        %8.1f   ratio %.2f\n", step, ratio(step, echo));
    std::printf("  blocks of %d, %zu pairs: echo %.1f, exchange %.1f (medians of block medians)\n", BlockSize,
                blocks.ratios.size(), median(blocks.echoes), median(blocks.exchanges));
    std::printf("  exchange/echo per block: median %.2f (target <= 1.50), 10-90%% %.2f..%.2f, min %.2f, max %.2f\n",
                median(blocks.ratios), quantile(blocks.ratios, 0.1), quantile(blocks.ratios, 0.9),
                quantile(blocks.ratios, 0), quantile(blocks.ratios, 1));
    std::printf("  exchanges per second: Socket %.0f, ReadMsg steps %.0f\n", exchange > 0 ? 1e6 / exchange : 0.0,
                step > 0 ? 1e6 / step : 0.0);
    return 0;
}
