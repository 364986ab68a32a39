// davadi-sim: the machine simulator as a program, for running the operator program without a machine.
//   davadi-sim [--port N] [--time-scale X] [--trace]
// Listens on 127.0.0.1 only (port 0 = any free port), prints "listening on 127.0.0.1:PORT" as its
// first line and "cameras on 127.0.0.1:PORT" as its second, and serves until SIGTERM or SIGINT.

#include "cameraserver.h"
#include "cameraworld.h"
#include "headgeometry.h"
#include "nozzlebank.h"
#include "originmark.h"
#include "partsworld.h"
#include "simulator.h"
#include "world.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void usage()
{
    std::fprintf(stderr, "usage: davadi-sim [--port N] [--time-scale X] [--trace]\n");
}

// Parts in the feeders the seeded settings name, so the program finds something to pick.
void loadSeededFeeders(sim::PartsWorld& parts)
{
    const sim::PartKind chip0603{"0603", 1.6, 0.8, 0.45};
    const sim::PartKind chip0402{"0402", 1.0, 0.5, 0.35};
    for (int n = 1; n <= 5; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        parts.loadTape("LeftStack" + number, n % 2 ? chip0603 : chip0402, 200, n % 2 ? 4.0 : 2.0);
        parts.loadTape("RightStack" + number, chip0603, 200, 4.0);
    }
    parts.loadVibrationFeeder("VibrationFeeder01", {"SOT23", 2.9, 1.3, 1.0}, 100);
    parts.loadTray("Tray01", {"QFP32", 7.0, 7.0, 1.4});
    parts.loadTray("Tray02", {"SOIC8", 4.9, 3.9, 1.5});
}

bool parseNumber(const char* text, double* out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!text[0] || *end || v < 0)
        return false;
    *out = v;
    return true;
}
}

int main(int argc, char** argv)
{
    double port = 0, scale = 1.0;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue && parseNumber(argv[i + 1], &port) && port <= 65535 && port == int(port)) {
            ++i;
        } else if (arg == "--time-scale" && hasValue && parseNumber(argv[i + 1], &scale)) {
            ++i;
        } else if (arg == "--trace") {
            trace = true;
        } else {
            usage();
            return 2;
        }
    }

    // The signals are taken by sigwait below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Simulator simulator(scale);
    sim::installMachineNodes(simulator.core());
    // The machine the seeded settings describe: encoder scale, nozzle offsets, fitted nozzles.
    sim::World(simulator.core()).with([](sim::MachineState& m) { sim::applySeedMachine(m); });
    simulator.core().setTraceLimit(trace ? 0 : 10000);
    std::function<void(const sim::TraceEntry&)> printTrace;
    if (trace)
        printTrace = [](const sim::TraceEntry& e) { std::fprintf(stderr, "%s\n", e.toString().c_str()); };
    // The nozzle bank takes the trace sink and hands every entry on to the printer.
    sim::NozzleBank bank(simulator.core(), printTrace);
    bank.setSlots(sim::NozzleBank::seededSlots({"CN100", "CN140", "Empty", "CN220", "Empty"}));
    loadSeededFeeders(*sim::PartsWorld::install(simulator.core()));
    if (!simulator.start(uint16_t(port))) {
        std::fprintf(stderr, "davadi-sim: cannot listen on 127.0.0.1:%d: %s\n", int(port), simulator.error().c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(simulator.port()));
    // The cameras serve on a port the system finds free: the one after the bridge's may be taken.
    // The program is told of it (DAVADI_CAMERA_PORT) by whoever started both.
    sim::World world(simulator.core());
    sim::CameraServer cameras;
    // The platform, and the origin mark printed on it, lies a few tenths of a millimetre off the
    // seeded origin, as on a machine whose origin has not been found yet.
    sim::OriginMark mark;
    mark.setOffset(0.3, -0.2);
    sim::watchWorld(cameras, world, mark);
    if (cameras.start(0))
        std::printf("cameras on 127.0.0.1:%u\n", unsigned(cameras.port()));
    else
        std::fprintf(stderr, "davadi-sim: no cameras, cannot listen on 127.0.0.1: %s\n", cameras.error().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    cameras.stop();
    simulator.stop();
    std::fprintf(stderr, "davadi-sim: stopped by signal %d after %d connection(s)\n", sig, simulator.connections());
    return 0;
}
