/*
 * Derives what tests and the simulated sensors observe from the raw MachineState fields. These are
 * the gantry position interpolated over the running move, the vacuum a valve reports, and the
 * line-sensor shadow from one projection of the held part or bare tip. reading rounds that
 * projection to sensor counts, span keeps it exact, and profile paints it into samples. release
 * turns the held part into a PlacedPart in machine millimetres.
 */
#include "machinestate.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double Pi = 3.14159265358979323846;

// Clamped to 0..65535 so the counts fit the 16-bit reply fields.
int toCount(double v) { return int(std::lround(std::clamp(v, 0.0, 65535.0))); }
}

int64_t MachineState::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::array<double, 2> MachineState::gantryCounts() const
{
    const Gantry& g = gantry;
    const int64_t t = nowUs() - g.startUs;
    if (g.durationUs <= 0 || t >= g.durationUs)
        return {g.toX, g.toY};
    // Position is linear between the ends: from 0 to 1000 counts over 200000 us, the gantry stands
    // at 250 after 50000 us. A zero duration or a finished move gives the end point.
    const double f = t <= 0 ? 0.0 : double(t) / double(g.durationUs);
    return {g.fromX + (g.toX - g.fromX) * f, g.fromY + (g.toY - g.fromY) * f};
}

std::array<double, 2> MachineState::gantryMm() const
{
    const auto c = gantryCounts();
    return {c[0] / countsPerMmX, c[1] / countsPerMmY};
}

bool MachineState::gantryMoving() const
{
    return gantry.durationUs > 0 && nowUs() - gantry.startUs < gantry.durationUs;
}

int16_t MachineState::pressure(int chl) const
{
    const HeadChannel& h = head[size_t(chl)];
    switch (h.valve) {
    // Suction reads -70 when a part or a blocked tip seals the nozzle and -20 when it draws air;
    // blowing reads 30 and closed reads 0.
    case -1: return (h.part || h.blocked) ? -70 : -20;
    case 1: return 30;
    default: return 0;
    }
}

namespace {
// Where the centre of what the sensor sees lies along the sensor's axis, and the width of its shadow.
void project(const HeadChannel& h, int angle, double* centreX, double* extent)
{
    const double theta = angle / 100.0 * Pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // The line lies at height 0: a bare nozzle whose tip stands above it is not seen at all.
    if (!h.part && h.height > 0) {
        *centreX = 0;
        *extent = 0;
    } else if (h.part) {
        const HeldPart& p = *h.part;
        *centreX = p.cx * c - p.cy * s;
        const double phi = (p.rotation + angle / 100.0) * Pi / 180.0;
        *extent = std::fabs(p.length * std::cos(phi)) + std::fabs(p.width * std::sin(phi));
    } else {
        *centreX = h.runoutX * c - h.runoutY * s;
        const double a = h.tipH / 2, b = h.tipV / 2;
        *extent = 2 * std::sqrt(a * a * c * c + b * b * s * s);
    }
}
}

LineReading MachineState::reading(int chl, int angle) const
{
    double centreX = 0, extent = 0;
    project(head[size_t(chl)], angle, &centreX, &extent);
    return {toCount(CcdAxis + centreX), toCount(extent)};
}

double MachineState::span(int chl, int angle) const
{
    double centreX = 0, extent = 0;
    project(head[size_t(chl)], angle, &centreX, &extent);
    return extent;
}

std::vector<uint8_t> MachineState::profile(int chl) const
{
    const HeadChannel& h = head[size_t(chl)];
    const LineReading r = reading(chl, h.angle);
    // Exposure 500 gives light 200 and shadow 20; light is capped at 255.
    const int light = int(std::min(255.0, 30 + h.exposure * 0.34));
    const int shadow = 10 + light / 20;
    std::vector<uint8_t> samples(CcdSamples);
    for (int i = 0; i < CcdSamples; ++i) {
        // Samples lie 2 hundredths apart, so the 1100 of them span 0..2200 with the axis, 1100, in
        // the middle.
        const double pos = (i + 0.5) * CcdPitch;
        samples[size_t(i)] = uint8_t(std::fabs(pos - r.mdl) <= r.spn / 2.0 ? shadow : light);
    }
    return samples;
}

void MachineState::release(int chl)
{
    HeadChannel& h = head[size_t(chl)];
    if (!h.part || h.part->sticky)
        return;
    const double theta = h.angle / 100.0 * Pi / 180.0;
    const HeldPart& p = *h.part;
    const auto g = gantryMm();
    PlacedPart placedPart;
    placedPart.part = p;
    placedPart.chl = chl;
    // The part's offset is turned by the nozzle angle and scaled from hundredths to millimetres
    // before the gantry position and nozzle offset are added.
    placedPart.xMm = g[0] + nozzleOffsetMm[size_t(chl)][0] + (p.cx * std::cos(theta) - p.cy * std::sin(theta)) / 100.0;
    placedPart.yMm = g[1] + nozzleOffsetMm[size_t(chl)][1] + (p.cx * std::sin(theta) + p.cy * std::cos(theta)) / 100.0;
    placedPart.angle = p.rotation + h.angle / 100.0;
    placedPart.heightMm = h.height / 100.0;
    placed.push_back(placedPart);
    h.part.reset();
}

std::array<double, 2> MachineState::BankShift::apply(const std::array<double, 2>& pivot,
                                                   const std::array<double, 2>& p) const
{
    // Turns p about pivot by angleDeg counter-clockwise, then moves it by dx, dy.
    const double a = angleDeg * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const double x = p[0] - pivot[0], y = p[1] - pivot[1];
    return {pivot[0] + c * x - s * y + dx, pivot[1] + s * x + c * y + dy};
}

const char* lampName(int code)
{
    switch (code) {
    case 1: return "Yellow";
    case 2: return "Green";
    case 4: return "Red";
    default: return "Off";
    }
}

} // namespace sim
