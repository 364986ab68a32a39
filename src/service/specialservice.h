#pragma once
// What the special services share. Each is driven only through "specialEvent": a caller fills the
// inputs and sets a start property; the service answers in its result property, and a service that
// a busy flag starts clears that flag itself, after the result, however its run ends.
//
// A start signal starts a run only while the service waits; one that comes during a run is not
// queued. Setters emit on every setting, so the services react to the signal, not to a change.

#include "action.h"

#include <QString>
#include <QVariant>

class VideoFrame;

class SpecialService : public Action
{
    Q_OBJECT
public:
    // The machine the service's steps run in, its only child: a step of the service costs the same
    // however many services run beside it. A service builds its run under it.
    MachineStep* const steps;
    // The waiting state, initial; the service loops wait -> run -> wait for the program's life.
    Action* const wait;

    // {"dialog": "block", "opt": "open", "content": content} and its close.
    static void openBlock(const QString& content);
    static void closeBlock();

    // The live view's channel, where the searches show their frames and findings.
    static const QString Preview;
    // The frame period the searches open the top camera's video with, ms.
    static constexpr int OpenDelay = 30;
    // Sets `get` to take one top-camera frame on the preview channel, letting one fresh frame pass.
    static void previewFrame(VideoFrame* get);
    // Shows a procedure's output image on the preview channel (nothing when it holds none).
    static void showPreview(const QVariant& image);

protected:
    SpecialService(QState* parent, const QString& name);

    // Closes the loop through `run`; call before connecting the run's own exit handlers.
    void serve(Action* run);
    // Ends `wait` when it is active; false (and nothing done) during a run.
    bool startRun();
    // Ends the run while it is under way. Not while it is being left: the service's own clearing of
    // its flag on exit must not end a later run.
    void stopRun();

private:
    Action* body = nullptr;
    bool running = false;
};
