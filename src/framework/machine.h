#pragma once
#include "action.h"

#include <QObject>
#include <QStateMachine>
#include <QVariantMap>
#include <functional>

// One machine object: a state machine whose initial state is its root step, opened and closed by
// {"machine": "open"} and {"machine": "close"} on the cppMsg of its Event object. A machine opened
// again starts from its initial states.
class Machine : public QObject
{
    Q_OBJECT
public:
    using RootFactory = std::function<Action*(QState* parent)>;

    template<class Event>
    Machine(const QString& name, Event* event, const RootFactory& makeRoot) : Machine(name, makeRoot)
    {
        connect(event, &Event::cppMsgChanged, this, &Machine::handle);
    }
    ~Machine() override { delete machine; }

    QStateMachine* const machine;
    Action* const root;

    void handle(const QVariantMap& msg);

private:
    Machine(const QString& name, const RootFactory& makeRoot);
};
