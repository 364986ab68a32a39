/*
 * Builds the tools root as a parallel state with nine tools, each given this root as its parent
 * state, so they run side by side under it.
 */
#include "tools.h"

#include "ccdscope.h"
#include "replacenozzle.h"
#include "toolsmotion.h"
#include "toolsnozzle.h"

Tools::Tools(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("Tools")),
      ccdScope(new HeadCcdScope(this)),
      camera(new ToolsCamera(this)),
      move(new ToolsMove(this)),
      dcam(new ToolsDcam(this)),
      nozzle(new ToolsNozzle(this)),
      peel(new ToolsPeel(this)),
      replaceNozzle(new ToolReplaceNozzle(this)),
      bulk(new ToolsBulk(this)),
      pickPlace(new ToolsPickPlace(this))
{
}
