#pragma once
// The simulated machine's world: what the node models change and what tests and the camera scenes
// look at. Like every model it lives under the bridge's lock; from another thread reach it through
// Machine (machine.h), which takes that lock.
//
// Units are the nodes' own: heights in hundredths of a millimetre, angles in hundredths of a degree,
// the gantry in linear-encoder counts, line-sensor positions in hundredths of a millimetre.
//
// Frames: a nozzle's own frame is the gantry's X and Y at nozzle angle 0; a positive angle turns the
// nozzle (and whatever it holds) from +X toward +Y, counter-clockwise in the usual x-y sense, which
// is also how it looks from above (camerascene.h). The line sensor measures along the gantry's X,
// looking from the far side: a point at x (nozzle frame, turned by the nozzle angle) is seen at
// axis + x, and the sensor's frame is the gantry's turned by half a turn (the scan's view direction
// of 180 degrees turns its readings back; a measured centre deviation turned by the final angle is
// the correction the place move adds to its target). The midpoint of the readings at -90 and +90
// degrees is the axis whatever the runout.

#include "board.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A part held by a nozzle, as the line sensor and the cameras see it.
struct HeldPart {
    double length = 100;    // extent along the nozzle frame's X at rotation 0, 0.01 mm
    double width = 50;      // extent along its Y, 0.01 mm
    double cx = 0, cy = 0;  // centre off the nozzle axis in the nozzle frame at angle 0, 0.01 mm
    double rotation = 0;    // degrees, counter-clockwise, in the nozzle frame at angle 0
    double thickness = 50;  // 0.01 mm
    std::string name;
    bool sticky = false;    // stays on the nozzle when the valve lets go (a tacky part)
};

// A part that left a nozzle, where it came to rest.
struct PlacedPart {
    HeldPart part;
    int chl = 0;
    double xMm = 0, yMm = 0;   // centre of the part, machine millimetres (sim::platformMm: on the platform)
    double angle = 0;          // degrees: the part's rotation plus the nozzle angle at release
    double heightMm = 0;       // nozzle height at release
};

// A part lying loose where a nozzle can take it, as the top camera sees it: platform millimetres,
// its length side turned by `angle` degrees.
struct LoosePart {
    double x = 0, y = 0;
    double length = 1.0, width = 0.5;
    double angle = 0;
};

struct LineReading {
    int mdl = 0;   // middle of the shadow, 0.01 mm along the sensor
    int spn = 0;   // width of the shadow, 0.01 mm
};

struct HeadChannel {
    int height = 0;            // nozzle height
    int angle = 0;             // nozzle angle
    int exposure = 500;        // line-sensor exposure
    // The zero and the tip below belong to the fitted nozzle: a power-on (BridgeCore::reset) keeps them.
    int zero = 3;              // height at which a height scan finds the zero
    bool zeroFault = false;    // the height scan finds no zero at all
    bool zeroFound = false;    // outcome of the last height scan
    int zeroSeen = 0;          // and the zero it found
    bool homed = false;
    // The bare nozzle tip: an ellipse with these diameters, its centre off the rotation axis.
    double tipH = 82, tipV = 80;
    double runoutX = 5, runoutY = -3;
    std::optional<HeldPart> part;
    bool blocked = false;      // tip blocked: sucks like a nozzle holding a part
    int valve = 0;             // -1 suck, 0 close, 1 blow
    // Result of the last angle scan: the narrowest reading and the angle where it was seen.
    int minAngle = 0;
    LineReading minReading;
    std::vector<uint8_t> snapshot;   // the last line-sensor read-out (empty: none taken)
    int snaps = 0;
};

struct Gantry {
    double fromX = 0, fromY = 0;   // counts
    double toX = 0, toY = 0;
    int64_t startUs = 0;           // wall time of the move's start (steady clock)
    int64_t durationUs = 0;        // wall time the move takes
    int accuracy = 0;              // command id of the last move (3 high, 4 medium, 5 low; 1 home)
    int speed = 0;
    int moves = 0;
    int homings = 0;
    bool homed = false;
};

struct PeelRecord {
    bool left = false;
    int port = 0, rate = 0, torque = 0;
};

struct MachineState {
    static constexpr int CcdSamples = 1100;
    static constexpr double CcdPitch = 2.0;   // 0.01 mm per line-sensor sample
    static constexpr int CcdAxis = 1100;      // where the nozzle axis lies on the sensor

    std::array<HeadChannel, 3> head;          // channels 1 and 2; 0 unused
    int needle = 0;                           // needle height (channel 2 of the head node)
    bool needleHomed = false;
    int needleMoves = 0;
    // Wall-clock milliseconds a move of the needle back in (to 0 or above) takes, whatever the time
    // scale; negative: as its travel gives.
    double needleInMs = -1;

    Gantry gantry;
    double countsPerMmX = 200, countsPerMmY = 200;
    // Where each nozzle tip stands relative to the gantry's reference point, millimetres.
    std::array<std::array<double, 2>, 3> nozzleOffsetMm{};
    // Where the platform lies, millimetres along the gantry from where the seeded settings put it.
    // The platform is one rigid body: its printed origin mark, the bottom camera, the feeders, trays,
    // nozzle bank, dump and board all move with it (sim::platformMm); the gantry and its encoder
    // do not. A power-on does not move it.
    std::array<double, 2> platformOffsetMm{};
    // A whole tape stack bank set off against its seeded rows (the switch that gives a bank
    // calibration something to correct; none by default): its two marks and its stacks' reference
    // marks turn by `angleDeg` about the seeded first mark, then move by (dx, dy) millimetres.
    struct BankShift {
        double dx = 0, dy = 0, angleDeg = 0;
        std::array<double, 2> apply(const std::array<double, 2>& pivot, const std::array<double, 2>& p) const;
    };
    std::array<BankShift, 2> bankShift{};     // [0] the left bank, [1] the right one
    // The board on the platform, with its own true shift and turn (none until a test lays one).
    Board board;

    bool ucamLight = false;
    int dcamLight = 0;
    int lamp = 0;                             // 1 yellow, 2 green, 4 red, 0 off (as commanded)
    bool beep = false;
    bool airPump = false;
    uint8_t topKey = 1;                       // cover switch byte: 0 open, otherwise closed
    int keyPresses = 0;

    std::map<std::pair<bool, int>, int> peels;   // (left bank, port) -> peels counted
    std::vector<PeelRecord> peelLog;
    std::vector<PlacedPart> placed;

    // Offers a part to a nozzle whose valve starts sucking (the feeders' hook; none by default).
    std::function<std::optional<HeldPart>(int chl, const MachineState&)> pickSource;
    // The parts lying loose in the bulk feeders now (the feeders' hook; none by default).
    std::function<std::vector<LoosePart>()> looseParts;
    // Told each time the needle reached a new height (the tape it drags; none by default).
    std::function<void(const MachineState&)> needleMoved;

    // The gantry's position now, counts (between the ends of a move while it runs).
    std::array<double, 2> gantryCounts() const;
    std::array<double, 2> gantryMm() const;
    bool gantryMoving() const;

    // Vacuum reading of a channel as the valve unit reports it.
    int16_t pressure(int chl) const;

    // The line sensor of a channel at nozzle angle `angle` (hundredths of a degree).
    LineReading reading(int chl, int angle) const;
    // The shadow's width there before rounding to sensor counts.
    double span(int chl, int angle) const;
    // The 1100 samples of a read-out at the current angle.
    std::vector<uint8_t> profile(int chl) const;
    // The part leaves the nozzle where it stands (no effect without a part).
    void release(int chl);

    static int64_t nowUs();
};

const char* lampName(int code);

} // namespace sim
