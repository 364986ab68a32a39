/*
 * Two request services: InitHead serves HeadFullInit directly, and InitCoordinate serves a chain
 * of HeadProtection, then CoordinateInit, then End.
 */
#include "securityinit.h"

#include "headinit.h"
#include "origin.h"
#include "protection.h"

SecurityHeadInit::SecurityHeadInit(QState* parent)
    : SecurityRequest(parent, QStringLiteral("SecurityHeadInit"), QStringLiteral("InitHead"), SrvMatch::Equals),
      init(new HeadFullInit(this))
{
    init->setObjectName(QStringLiteral("srv:InitHead"));
    serve(init);
}

SecurityCoordinateInit::SecurityCoordinateInit(QState* parent)
    : SecurityRequest(parent, QStringLiteral("SecurityCoordinateInit"), QStringLiteral("InitCoordinate"), SrvMatch::Equals),
      init(new Action(this, QStringLiteral("srv:InitCoordinate"))),
      safe(new HeadProtection(init)),
      opt(new CoordinateInit(init))
{
    *init << *safe ^ *opt ^ *new End(init);
    serve(init);
}
