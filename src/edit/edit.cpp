#include "edit.h"

#include "database.h"
#include "editfiducial.h"
#include "editopt.h"
#include "editpick.h"
#include "editservice.h"
#include "editstack.h"
#include "eventobjects.h"
#include "runpy.h"
#include "securitysrv.h"

#include "logcategories.h"

#include <QDebug>
#include <QFileInfo>

namespace {
EditEvent* edit() { return EditEvent::editEventSolo; }

void dialog(const QVariantMap& msg) { DialogEvent::DialogEventSolo->qmlMsg(msg); }

void block(bool open)
{
    if (open)
        dialog({{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("open")},
                {QStringLiteral("content"), Edit::tr("载入文件...")}});
    else
        dialog({{QStringLiteral("dialog"), QStringLiteral("block")}, {QStringLiteral("opt"), QStringLiteral("close")}});
}

bool editorShown()
{
    const PageEvent* page = PageEvent::pageEventSolo;
    return page->currentPageGet() == QLatin1String("file") && page->filePageGet() == QLatin1String("edit");
}

// Whether the edit connection is open on `path` (the name stays set on a closed connection).
bool connectionOn(const QString& path)
{
    return EditFileDB::db.db.isOpen() && QFileInfo(EditFileDB::path()) == QFileInfo(path);
}
}

const char* const Edit::serviceNames[7] = {"EditPickingTest", "EditPeel",   "EditSetHeight", "EditUcam",
                                           "EditAffine",      "EditFeed",   "EditFixStack"};

Edit::Edit(QState* parent)
    : Action(parent, QString()),
      close(new Action(this, QStringLiteral("srv[edit]:Close"))),
      open(new Action(this, QStringLiteral("srv[edit]:Open"))),
      backup(new Action(open, QString())),
      sync(new SecuritySync(open)),
      core(new Action(QState::ParallelStates, open, QString()))
{
    *this << *close ^ *open ^ *close;
    *open << *backup ^ *sync ^ *core;
    // The edit services, side by side; each waits for its own request and never ends.
    new EditPickingTest(core);
    new EditPeel(core);
    new EditSetHeight(core);
    new EditUcam(core);
    new EditAffine(core);
    new EditFeed(core);
    new EditFixStack(core);

    close->enterWith([this]() { checkSaved(); });
    backup->startWith([this]() { load(); });
    sync->summary([]() { block(false); });

    PageEvent* page = PageEvent::pageEventSolo;
    connect(page, &PageEvent::currentPageChanged, this, &Edit::gate);
    connect(page, &PageEvent::filePageChanged, this, &Edit::gate);
    // Served for the program's whole life, machine running or not.
    edit()->onCppMsgChanged(&EditOpt::handle);
}

// Every setting of either property counts, also to the same value; ending a step that is not
// active does nothing, so only the step in charge moves.
void Edit::gate()
{
    if (editorShown())
        emit close->end();
    else
        emit open->end();
}

void Edit::checkSaved()
{
    if (RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("chk-modify")}).toString() ==
        QLatin1String("true")) {
        // A save inside the editor left the flag set: the run must wait for this question too.
        edit()->fileSavedSet(false);
        dialog({{QStringLiteral("dialog"), QStringLiteral("save")}});
    } else {
        edit()->fileSavedSet(true);
    }
}

void Edit::load()
{
    block(true);
    edit()->fileSavedSet(false);
    const QString job = edit()->currentFileGet();
    QString path = RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("backup"), job}).toString();
    if (path == QLatin1String("backed-up")) {
        // The copy is in place; it stays loaded only when this connection really holds it (a
        // load that failed earlier in this run left the connection closed).
        path = RunPy::callFunc(QStringLiteral("file.edit_copy"), {job}).toString();
        if (connectionOn(path)) {
            emit backup->end();
            return;
        }
    }
    if (!RunPy::isFailure(path) && loadCopy(path)) {
        edit()->qmlMsg({{QStringLiteral("loadFile"), QStringLiteral("start")}});
        edit()->currentPageSet(QStringLiteral("pcb"));
        emit backup->end();
        return;
    }
    qCWarning(lcEdit).noquote() << QStringLiteral("edit: the working copy of %1 did not load: %2").arg(job, path);
    block(false);
    EditMsg::tips(tr("文件错误!"));
    emit open->end();
}

bool Edit::loadCopy(const QString& path)
{
    if (!EditFileDB::load(path))
        return false;
    if (edit()->syncFromDatabase())
        return true;
    EditFileDB::db.close();  // a broken job file is not edited
    return false;
}
