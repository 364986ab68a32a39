#pragma once
// The special affine alignment: the fiducial search of the safety service's affine request, run on
// "specialEvent". A caller sets affinePts and affineTmp (one base64 PNG template per point), and
// affineSeek where it knows better than the points where the marks lie (taken by the run it starts
// and cleared), then affineBusy true; the search asks the safety service for the head
// protection only, moves on its own (the motion gate lets it through a paused run while affineBusy is
// set), and answers in affineOut: "ok", and after every point was measured "pts", with two points or
// more "affine" and "affineAngle" (no "srv"). affineBusy false stops a run: affineOut is then empty.
//
// Points and templates are taken only for a run about to start: a start signal during a run would
// file the current point's measurement under another list. A block dialog covers the whole run; on
// exit the answer is published, then the flag cleared, then the dialog closed. Like the safety
// service's search it lets one fresh frame pass after each move: the first can predate the move's end.

#include "specialservice.h"

class FiducialSearch;

class SpAffine : public SpecialService
{
    Q_OBJECT
public:
    explicit SpAffine(QState* parent);

    static constexpr int FrameDelay = 10;

    FiducialSearch* const affine;
};
