// How sharply the fiducial search finds the simulator's marks, and how well each matches: the spread
// the production run's anchoring allows a look at a mark (install/python/anchoring.py, FIND_SPREAD)
// is read from these figures.
//
// For each kind of mark (printed as its template; printed smaller than its template, as a faint
// print reads), Rounds searches of one mark laid at a random place a fraction of a pixel off the
// grid, each started from a random aim up to 0.3 mm off it, through the special service's search at
// time scale 0. Prints, per kind, the match scores seen and how far the finds lay from the true
// centre (median, 95th percentile, largest), and the same for the difference between two finds of
// one mark (a survey and a look again).
//
//   bench_marks [rounds]      (default 200 a kind)
#include "benchenv.h"
#include "specialrig.h"

#include "specialsrv.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using servicetest::special;

namespace {
constexpr double Template = 1.2; // the template's mark, mm

struct Find
{
    bool ok = false;
    QPointF at;
    double score = -1;
};

Find search(QPointF aim, const QString& temp)
{
    special()->affinePtsSet({aim});
    special()->affineSeekSet({});
    special()->affineTmpSet({temp});
    special()->affineBusySet(true);
    Find f;
    if (!servicetest::waitUntil([]() { return !special()->affineBusyGet(); }, 20000))
        return f;
    const QVariantMap out = special()->affineOutGet();
    const QVariantList pts = out.value("pts").toList();
    f.ok = out.value("ok").toBool() && pts.size() == 1;
    if (f.ok) {
        f.at = pts.at(0).toPointF();
        f.score = out.value("scores").toList().value(0, -1).toDouble();
    }
    return f;
}

double at(std::vector<double> v, double share)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(share * double(v.size())))];
}

void print(const char* what, const std::vector<double>& v)
{
    std::printf("  %-34s median %.4f  p95 %.4f  p99 %.4f  largest %.4f\n", what, at(v, 0.5), at(v, 0.95), at(v, 0.99),
                at(v, 1.0));
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    auto rig = std::make_unique<servicetest::SpecialRig>();
    if (!rig->ok() || !rig->services.open() || !rig->reset()) {
        std::fprintf(stderr, "bench_marks: no simulated machine to run on\n");
        return 1;
    }
    rig->services.core().setTimeScale(0);
    const QString temp = servicetest::fiducialText(Template);
    std::mt19937 chance(7);
    std::uniform_real_distribution<double> place(-5, 5), aimOff(-0.3, 0.3);
    for (const double printed : {1.2, 1.1, 1.0}) {
        std::vector<double> scores, errors, twice;
        int missed = 0;
        for (int r = 0; r < rounds; ++r) {
            const QPointF truth(150 + place(chance), 100 + place(chance));
            rig->setFiducials({{truth.x(), truth.y(), printed}});
            const Find first = search(truth + QPointF(aimOff(chance), aimOff(chance)), temp);
            const Find again = search(truth + QPointF(aimOff(chance), aimOff(chance)), temp);
            for (const Find& f : {first, again}) {
                if (!f.ok) {
                    ++missed;
                    continue;
                }
                scores.push_back(f.score);
                errors.push_back(std::hypot(f.at.x() - truth.x(), f.at.y() - truth.y()));
            }
            if (first.ok && again.ok)
                twice.push_back(std::hypot(first.at.x() - again.at.x(), first.at.y() - again.at.y()));
        }
        std::printf("mark printed %.1f mm, template %.1f mm: %d searches, %d not found\n", printed, Template,
                    2 * rounds, missed);
        std::printf("  score                              lowest %.3f  median %.3f  highest %.3f\n", at(scores, 0),
                    at(scores, 0.5), at(scores, 1.0));
        print("find from the true centre, mm", errors);
        print("two finds of one mark apart, mm", twice);
        std::fflush(stdout);
    }
    return 0;
}
