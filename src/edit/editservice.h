#pragma once
// What the edit services share. Each waits in `wait` for its own request on cppMsg of "editEvent",
// runs once and waits again, side by side in the editor's `core`:
//
//   - the request handler is connected for the program's whole life: it stores what a message
//     carries on every matching message (machine running or not, service waiting or not) and asks
//     for a run, which only an active `wait` starts;
//   - what a run opens (the modal block dialog, the air pump) it closes itself when it completes;
//     a run cut short (the editor left, the machine closed) closes it through leftRunning(), so the
//     operator is never locked out and the pump never runs on. No busy flag is cleared there: a
//     cycle or special service started through its flag finishes and clears its own.

#include "action.h"

#include <QVariantList>
#include <QVariantMap>

#include <functional>

class SyncPoint;

namespace EditMsg {
void reply(const QVariantMap& msg);   // qmlMsg of "editEvent"
void tips(const QString& content);
void info(const QString& content);
// The head camera's live preview back on "UcamPreview" (the services close the video they use).
void preview();
// Both cameras' video off.
void closeVideo();
// The first row of a query's answer; empty when there is none.
QVariantMap firstRow(const QVariantList& rows);
}

class EditService : public Action
{
    Q_OBJECT
public:
    Action* const wait;
    bool running() const { return run; }
    bool blockOpen() const { return block; }
    bool pumpOn() const { return pump; }

    // A plain step holding a SyncPoint that tests `done` every `msec` ms, followed by an End.
    static Action* pollUntil(QState* parent, const std::function<bool()>& done, int msec = 20);

protected:
    // Constructed without a name (its steps log nothing), then named for finding it.
    EditService(QState* parent, const char* name);

    // `take` stores what it keeps of a message and tells whether the message asks for a run.
    void onRequest(const std::function<bool(const QVariantMap&)>& take);

    void openBlock(const QString& content);
    void closeBlock();
    void setPump(bool on);

    // The run was cut short: the block dialog closed, the pump off.
    virtual void leftRunning();

private:
    void cutShort();

    bool run = false;
    bool block = false;
    bool pump = false;
};
