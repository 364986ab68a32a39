#pragma once
// The edit services that find marks on the board with the head camera.
//
//   EditUcam    {"calculateFiducial", "offset"}: the mark whose template is published under
//               "fiducialTemp" searched from the taught point by the safety service's "Affine";
//               the point found is answered {"calculateFiducial": "end", "offset"}, a miss shows
//               "校正失败!". Without a published template nothing is searched (a search with an
//               empty template has no defined result): "校正失败!", nothing moves.
//   EditAffine  {"affine": panel}: that panel's fiducials handed to the special affine alignment
//               through `affineBusy`; a failure shows "仿射失败!", and so do fiducial rows that
//               cannot be read (nothing is started then).
// Both bring the head camera's preview back when they are done.

#include "editservice.h"

#include <QPointF>

class SecuritySync;

class EditUcam : public EditService
{
    Q_OBJECT
public:
    explicit EditUcam(QState* parent);

    QVariantList pts;   // QPointF, mm

    SecuritySync* const fiducial;

private:
    void request();
    void answer();
};

class EditAffine : public EditService
{
    Q_OBJECT
public:
    explicit EditAffine(QState* parent);

    int panel = 0;

    Action* const affine;

private:
    bool unread = false;   // this run's fiducials could not be read: nothing was started
    void start();
    void finish();
};
