#pragma once
// The camera steps: initialise a camera, switch its light on and stream, stop and switch the light
// off, apply one setting given in percent, wait for one frame (left undecoded). The Dcam family drives the
// bottom camera, the Ucam family the top camera; each family alone reaches its camera object.

#include "action.h"
#include "v4l2camera.h"

#include <QImage>
#include <QString>

enum class CamId { Ucam, Dcam };

template <CamId C> class CamInit : public Action
{
public:
    CamInit(QState* parent, const QString& name);
    struct In
    {
        QString deviceName;
    } in;
};

template <CamId C> class CamOpen : public Action
{
public:
    CamOpen(QState* parent, const QString& name);
};

template <CamId C> class CamClose : public Action
{
public:
    CamClose(QState* parent, const QString& name);
};

template <CamId C> class CamConfig : public Action
{
public:
    CamConfig(QState* parent, const QString& name);
    struct In
    {
        QString cfg;
    } in;

    // A setting in percent ("Focus_50", "Exposure_20", "ROI_w_h") as the camera's key; empty when
    // the setting is none of these.
    static QString cameraKey(const QString& cfg);
};

template <CamId C> class CamGetImg : public Action
{
public:
    CamGetImg(QState* parent, const QString& name);
    struct Out
    {
        CameraFrame frame; // undecoded: decoded by whoever uses it
    } out;
    int cnt = 0;

    static constexpr int readPause = 30;
    static constexpr int readsBeforeTimeout = 100;
};

// The class names are the steps' names. A null name gives the class name; the steps are silent.
#define DAVADI_CAMERA_STEP(Name, Base)                                                                       \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(QState* parent, const QString& name = QString())                                       \
            : Base(parent, name.isNull() ? QStringLiteral(#Name) : name)                                     \
        {}                                                                                                   \
    };

DAVADI_CAMERA_STEP(DcamInit, CamInit<CamId::Dcam>)
DAVADI_CAMERA_STEP(DcamOpen, CamOpen<CamId::Dcam>)
DAVADI_CAMERA_STEP(DcamClose, CamClose<CamId::Dcam>)
DAVADI_CAMERA_STEP(DcamConfig, CamConfig<CamId::Dcam>)
DAVADI_CAMERA_STEP(DcamGetImg, CamGetImg<CamId::Dcam>)
DAVADI_CAMERA_STEP(UcamInit, CamInit<CamId::Ucam>)
DAVADI_CAMERA_STEP(UcamOpen, CamOpen<CamId::Ucam>)
DAVADI_CAMERA_STEP(UcamClose, CamClose<CamId::Ucam>)
DAVADI_CAMERA_STEP(UcamConfig, CamConfig<CamId::Ucam>)
DAVADI_CAMERA_STEP(UcamGetImg, CamGetImg<CamId::Ucam>)
#undef DAVADI_CAMERA_STEP
