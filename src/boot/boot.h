#pragma once
#include "action.h"

class Assemble;
class SecuritySrv;
class SpecialSrv;
class VideoSrv;

// Hosts the services that run for the program's whole life, all at once: live video, safety,
// special services and assembly. None of them ever finishes.
//
// It also ties the safety state to the operator for the program's whole life, machine running or
// not: the cover (warning and lamp), the lamp (buzzer on the work page) and the start key (run or
// pause on the work page). Each runs on every setting of its property, changed or not.
class SysService : public Action
{
    Q_OBJECT
public:
    explicit SysService(QState* parent);

    VideoSrv* const video;
    SecuritySrv* const security;
    SpecialSrv* const special;
    Assemble* const assemble;

private:
    static void onCover(bool closed);
    static void onLamp(const QString& colour);
    static void onStartKey();
};

// The root of the start-up machine: opened once at start and never closed.
class Boot : public Action
{
    Q_OBJECT
public:
    explicit Boot(QState* parent);

    SysService* const service;
};
