/*
 * Builds a state machine around the factory's root step and starts or stops it from the "machine"
 * entry of incoming messages.
 */
#include "machine.h"

Machine::Machine(const QString& name, const RootFactory& makeRoot)
    : machine(new StepMachine), root(makeRoot(machine))
{
    setObjectName(name);
    machine->setObjectName(name);
    machine->setInitialState(root);
}

void Machine::handle(const QVariantMap& msg)
{
    const QString command = msg.value(QStringLiteral("machine")).toString();
    // A repeated open or close, a missing key or any other text changes nothing.
    if (command == QLatin1String("open") && !machine->isRunning())
        machine->start();
    else if (command == QLatin1String("close") && machine->isRunning())
        machine->stop();
}
