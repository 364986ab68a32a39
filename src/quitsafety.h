#pragma once

// What the program tells the machine on its way out, while no event loop runs any more.
namespace QuitSafety {

// Sends the air-pump-off command to the extension node and waits until the bridge has put it on
// the bus, at most about `budgetMs` milliseconds (plus one reply wait). True when it went out.
bool airPumpOff(int budgetMs);

// SIGTERM, SIGINT and SIGHUP end the event loop as a normal quit does, so the quit handler still
// runs; call once, after the application object exists.
void quitOnSignals();

}
