#pragma once
#include "action.h"

class VideoSrv;

// Hosts the services that run for the program's whole life, each a child of this parallel step.
class SysService : public Action
{
    Q_OBJECT
public:
    explicit SysService(QState* parent);

    VideoSrv* const video;
};

// The root of the start-up machine: opened once at start and never closed.
class Boot : public Action
{
    Q_OBJECT
public:
    explicit Boot(QState* parent);

    SysService* const service;
};
