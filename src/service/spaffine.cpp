#include "spaffine.h"

#include "eventobjects.h"
#include "fiducialsearch.h"
#include "securitysrv.h"
#include "sprepair.h"

namespace {
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}

Action* protectionThroughTheService(QState* parent)
{
    auto* sync = new SecuritySync(parent);
    sync->in.msg = protectionRequest();
    return sync;
}
}

SpAffine::SpAffine(QState* parent)
    : SpecialService(parent, QStringLiteral("SpAffine")),
      affine(new FiducialSearch(steps, QStringLiteral("srv:Affine"), &protectionThroughTheService))
{
    // The first frame published after a move can have been exposed while the gantry still moved (it
    // was on its way when the move ended): with none dropped a mark in plain view goes "not found".
    affine->behavior.dump = 1;
    affine->behavior.frameDelay = FrameDelay;
    affine->behavior.openDelay = OpenDelay;
    serve(affine);

    connect(special(), &SpecialEvent::affineBusyChanged, this, [this](bool busy) {
        if (!busy) {
            stopRun();
            return;
        }
        startRun([this]() {
            affine->load(special()->affinePtsGet(), special()->affineTmpGet(), special()->affineSeekGet());
            special()->affineSeekSet({});
        });
    });
    affine->enterWith([]() { openBlock(tr("锚定...")); });
    affine->exitWith([this]() {
        special()->affineOutSet(affine->result);
        special()->affineBusySet(false);
        closeBlock();
    });
}
