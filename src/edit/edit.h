#pragma once
// The edit machine's root. While the job-file page shows the editor (`currentPage` "file" and
// `filePage` "edit" of "pageEvent") it is in `srv[edit]:Open`: the working copy of `currentFile`
// is loaded into the edit connection and the edit services wait for the pages' requests. Leaving
// the editor returns it to `srv[edit]:Close`, which asks whether to save a changed copy; until that
// question is settled `fileSaved` of "editEvent" stays false, and the production run waits for it.
//
// Contract of the load (`backup`):
// - the block dialog "载入文件..." is open from the start of the load until `sync` ends, or until a
//   failed load ends `srv[edit]:Open`;
// - a copy this program run already holds open ("backed-up", and the connection on it) is kept:
//   no reload, no {"loadFile": "start"}, `currentPage` of "editEvent" unchanged;
// - a fresh copy is loaded and mirrored into "editEvent"; only then come {"loadFile": "start"} and
//   `currentPage` "pcb". A copy that does not open, or lacks a fixed PCB row, is a failed load: the
//   connection is closed and the mirror keeps the previous job.
#include "action.h"

class SecuritySync;

class Edit : public Action
{
    Q_OBJECT
public:
    explicit Edit(QState* parent);

    Action* const close;
    Action* const open;
    Action* const backup;
    SecuritySync* const sync;
    // The seven edit services, running side by side until the editor is left.
    Action* const core;

    // Names of the edit services, in the order `core` holds them.
    static const char* const serviceNames[7];

private:
    void gate();
    void checkSaved();
    void load();
    bool loadCopy(const QString& path);
};
