#pragma once
// A mark sought farther from its aim than a fit that knows the board's turn can be wrong by (the
// marks found so far say nothing of the turn): whatever matches its template within that reach could
// be the mark, so the place is taken only when it is the one such place there. ReachScan plans the
// pictures that show the whole reach (the first at the aim; more where the reach is wider than a
// picture shows) and gathers the places they show.

#include <QList>
#include <QPointF>
#include <QSizeF>

class ReachScan
{
public:
    struct Place
    {
        QPointF at;   // platform mm
        double score; // how well the template matches there, as match_temp weighs it
    };

    // Places within the reach match alike when the second scores within this of the best: the
    // margin within which match_temp itself weighs a place as the mark. On the simulated camera a
    // look-alike printed like the mark scores within 0.01 of it (the camera's noise taken out); one
    // printed 8 to 12 % smaller or larger than the template 0.10 to 0.13 below one printed to size,
    // so a mark printed a little off beside a look-alike printed to size is not passed over for it;
    // one 17 to 20 % smaller 0.20 to 0.24 below, as is a ring of the mark's shape.
    static constexpr double Alike = 0.15;

    // Starts over for a mark aimed at `aim`, taken within `reach` mm of it.
    void begin(QPointF aim, double reach);
    void end() { running = false; }
    bool active() const { return running; }
    int pictures() const { return looked; }

    // The places a picture shows (platform mm). The first picture (at the aim) plans the rest: a
    // picture matches the template as far as `sight` from its centre (half its width and height,
    // mm). Places nearer than `apart` mm to one seen before are that one.
    void see(QSizeF sight, const QList<Place>& places, double apart);
    // The next picture's target, or false when the reach was seen whole.
    bool next(QPointF* target);
    // The places within the reach that match alike, best first.
    QList<Place> alike() const;

    // The camera's targets whose pictures, each showing `sight` about its centre, show every place
    // within `reach` of `aim`: the aim first, the rest nearest first.
    static QList<QPointF> targets(QPointF aim, double reach, QSizeF sight);

private:
    bool running = false;
    int looked = 0;
    QPointF aim;
    double reach = 0;
    QList<QPointF> planned;
    QList<Place> seen;
};
