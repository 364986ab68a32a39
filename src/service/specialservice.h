#pragma once
// What the special services share. Each is driven only through "specialEvent": a caller fills the
// inputs and sets a start property; the service answers in its result property, and a service that
// a busy flag starts clears that flag itself, after the result, however its run ends.
//
// A start signal starts a run while the service waits; one that comes during a run is not queued.
// One that comes while the run is being left (a caller starting again from the service's own
// clearing of its flag) is kept and made as soon as the service waits again. Setters emit on every
// setting, so the services react to the signal, not to a change.

#include "action.h"

#include <QString>
#include <QVariant>

#include <functional>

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
    // Ends `wait` after `load` (which reads the run's inputs) when `wait` is active. While the run is
    // being left, keeps both and does so once `wait` is active again. False (nothing done) during a run.
    bool startRun(std::function<void()> load = {});
    // Ends the run while it is under way, or drops a start kept while it was being left. Not while it
    // is being left: the service's own clearing of its flag on exit must not end a later run.
    void stopRun();
    // A start kept while the run was left, not yet made.
    bool startPending() const { return hasPending; }

private:
    void begin(const std::function<void()>& load);

    Action* body = nullptr;
    bool running = false;
    // From the run's exit until `wait` is active again.
    bool leaving = false;
    std::function<void()> pending;
    bool hasPending = false;
};
