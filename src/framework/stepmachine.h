#pragma once
#include <QStateMachine>

// A state machine that knows the steps it is in. Machines nested in one another (a service hosted as
// a state of the start-up machine) form one group: what one of them starts in another during a step
// runs at the end of that step, as it would if both were regions of one machine, while each machine
// sorts only its own states when it picks a transition.
class StepMachine : public QStateMachine
{
    Q_OBJECT
public:
    explicit StepMachine(QObject* parent = nullptr);
    StepMachine(QState::ChildMode mode, QObject* parent);

    // Lets `machine` process what was posted to it: now, or at the end of the step under way in a
    // machine of its own group.
    static void runSoon(QStateMachine* machine);
    // True while a step is under way in `machine`'s group.
    static bool inStep(QStateMachine* machine);
    // The outermost machine `machine` is nested in (itself when it stands alone).
    static QStateMachine* groupOf(QStateMachine* machine);

public slots:
    // As QStateMachine::stop(); besides, what machines nested in this one hold for the end of the step
    // under way does not run once this one was asked to stop (as a region's next step would not).
    void stop();

protected:
    void beginMicrostep(QEvent* event) override;
    void endMicrostep(QEvent* event) override;

private:
    static bool hostStopping(QStateMachine* machine);
    bool stopAsked = false;
};
