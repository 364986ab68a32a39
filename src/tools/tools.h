#pragma once
// The root of the test-tools machine: one child per tool, all running side by side while the tools
// page is shown. "toolsEvent" is their only link with the pages; every tool takes only its own
// requests. Closing the machine stops every tool wherever it is; the next open starts each from its
// initial step, and the tools' members (reference sizes, the next stack to peel) keep their values.

#include "action.h"
#include "toolsbulk.h"
#include "toolscamera.h"
#include "toolsdcam.h"
#include "toolspickplace.h"

class HeadCcdScope;
class ToolsMove;
class ToolsNozzle;
class ToolsPeel;
class ToolReplaceNozzle;

class Tools : public Action
{
    Q_OBJECT
public:
    explicit Tools(QState* parent);

    HeadCcdScope* const ccdScope;
    ToolsCamera* const camera;
    ToolsMove* const move;
    ToolsDcam* const dcam;
    ToolsNozzle* const nozzle;
    ToolsPeel* const peel;
    ToolReplaceNozzle* const replaceNozzle;
    ToolsBulk* const bulk;
    ToolsPickPlace* const pickPlace;
};
