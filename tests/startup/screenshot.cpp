// davadi_screenshot: starts the program as main() does, lets the start-up timers run, optionally
// selects a page or opens a dialog, then saves a picture of the main window and quits. Needs a
// real display or Xvfb (the offscreen platform grabs empty pictures).
//   davadi_screenshot <out.png> [--page NAME] [--dialog JSON] [--eval JS] [--language NAME] [--size WxH]
//   [--delay MS] [--all-pages] [--job NAME] [--texts FILE] [--shows TEXT] [--show-limit MS]
// --eval runs a QML expression in the window's context once the page shows (a sub-page, a popup);
// given again, each runs once the one before has settled (see below);
// --language installs that translation in place of the stored language's; --size resizes the window;
// --all-pages pictures the try-out window of every built page (tryout.h) in place of the main window;
// --job holds that job file as the job-file pages' current one (tryout.h); --texts writes the texts
// the picture shows (every visible item's "text"), one a line, so a test can tell what it pictures;
// --shows, given once or more, holds the picture until the window shows each such text (at most
// showLimitMs), so a test pictures the page once it holds what the test looks for. With --job the
// picture is of the job: the first expression waits until the job pages' machines run (a page chosen
// before the editor runs goes unseen by it, and the editor never opens the job), and the picture waits
// until no table it shows is empty; one still empty at the limit is named and the program fails.
// --show-limit sets that limit (default showLimitMs). --dialog makes its request once the window has
// settled after the last expression, and again should the program's own messages close or replace that
// dialog before the picture; a dialog not on the picture, or without the request's text, is named and the
// program fails.
#include "eventobjects.h"
#include "machines.h"
#include "startup.h"
#include "tryout.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// A step that keeps its block dialog open longer is pictured as it stands; so is a window that has
// not shown the texts asked for by then, a margin over a page filling on a busy machine.
constexpr int busyLimitMs = 30000;
constexpr int showLimitMs = 120000;
constexpr int tickMs = 50;

// The items the window shows, depth first in drawing order, popups included (they live in the
// window's overlay, a child of its content item).
QList<QQuickItem*> shownItems(QQuickWindow* window)
{
    QList<QQuickItem*> shown, items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeLast();
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        shown << item;
        const QList<QQuickItem*> children = item->childItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            items << *it;
    }
    return shown;
}

QStringList shownTexts(QQuickWindow* window)
{
    QStringList texts;
    for (QQuickItem* item : shownItems(window)) {
        const QVariant text = item->property("text");
        if (text.userType() == QMetaType::QString && !text.toString().isEmpty())
            texts << text.toString();
    }
    return texts;
}

bool writeShownTexts(QQuickWindow* window, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& text : shownTexts(window))
        out.write(text.toUtf8() + '\n');
    return out.flush();
}

// The tables (list views) the window shows that hold no row, by name: the view's object name, else
// that of its nearest named parent.
QStringList emptyTables(QQuickWindow* window)
{
    QStringList empty;
    for (QQuickItem* item : shownItems(window)) {
        if (!item->inherits("QQuickListView") || item->property("count").toInt() != 0)
            continue;
        QObject* named = item;
        while (named && named->objectName().isEmpty())
            named = named->parent();
        empty << (named ? named->objectName() : QStringLiteral("a table"));
    }
    return empty;
}

bool jobMachinesRun()
{
    const MachineObjects* m = Startup::machines();
    return m->edit_machine.machine->isRunning() && m->work_machine.machine->isRunning();
}

bool showsAll(QQuickWindow* window, const QStringList& wanted)
{
    const QStringList shown = shownTexts(window);
    return std::all_of(wanted.begin(), wanted.end(),
                       [&shown](const QString& text) { return shown.contains(text); });
}

// The dialog the picture is to show. The program closes dialogs of its own accord at no set time
// after the start (the machine's first cover reading closes any warning), so a request made before
// that goes unseen: one closed or replaced by the program's messages is made again.
class RequestedDialog
{
public:
    RequestedDialog(bool asked, const QString& json)
        : asked(asked), request(QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap())
    {
    }
    bool made() const { return wasMade; }
    bool due() const { return asked && (!wasMade || displaced); }
    void make()
    {
        own = true;
        DialogEvent::DialogEventSolo->qmlMsg(request);
        own = false;
        wasMade = true;
        displaced = false;
    }
    // Every dialog message; true for this request's own.
    bool heard(const QVariantMap& msg)
    {
        if (!own && wasMade && msg.value(QStringLiteral("dialog")) == request.value(QStringLiteral("dialog")))
            displaced = true;
        return own;
    }
    // Why the picture does not show the dialog; empty when it does, or when none was asked for.
    QString missing(QQuickWindow* window) const
    {
        if (!asked)
            return QString();
        const QString kind = request.value(QStringLiteral("dialog")).toString();
        const QString why = QStringLiteral("the dialog asked for (")
            + QString::fromUtf8(QJsonDocument::fromVariant(request).toJson(QJsonDocument::Compact))
            + QStringLiteral(") is not on the picture: ");
        if (!shownPopup(window, kind))
            return why + QStringLiteral("no %1 dialog is open").arg(kind);
        const QString content = request.value(QStringLiteral("content")).toString();
        const QStringList shown = shownTexts(window);
        if (!content.isEmpty() && !std::any_of(shown.begin(), shown.end(),
                                               [&content](const QString& text) { return text.contains(content); }))
            return why + QStringLiteral("the %1 dialog does not show its text").arg(kind);
        return QString();
    }

private:
    // The popup of the window's dialogs (Dialogs.qml) a request of that kind opens, when it is open.
    static const QObject* shownPopup(QQuickWindow* window, const QString& kind)
    {
        static const QHash<QString, QString> popupOf{{QStringLiteral("info"), QStringLiteral("logInfo")},
                                                     {QStringLiteral("scan"), QStringLiteral("scanNozzleInfo")},
                                                     {QStringLiteral("save"), QStringLiteral("saveFile")}};
        const QObject* dialogs = window->findChild<QObject*>(QStringLiteral("dialogs"));
        const QObject* popup =
            dialogs && !kind.isEmpty() ? dialogs->findChild<QObject*>(popupOf.value(kind, kind)) : nullptr;
        return popup && popup->property("visible").toBool() ? popup : nullptr;
    }

    const bool asked;
    const QVariantMap request;
    bool wasMade = false;
    bool displaced = false;
    bool own = false;
};
}

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("PNG file to write"));
    parser.addOption({QStringLiteral("page"), QStringLiteral("page to show"), QStringLiteral("name")});
    parser.addOption(
        {QStringLiteral("dialog"), QStringLiteral("dialog request as JSON"), QStringLiteral("json")});
    parser.addOption({QStringLiteral("eval"), QStringLiteral("QML expression run before the picture"),
                      QStringLiteral("js")});
    parser.addOption(
        {QStringLiteral("language"), QStringLiteral("translation to install"), QStringLiteral("name")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("milliseconds before the picture"),
                      QStringLiteral("ms"), QStringLiteral("2500")});
    parser.addOption(
        {QStringLiteral("all-pages"), QStringLiteral("picture the try-out window of every page")});
    const QCommandLineOption job = TryOut::jobOption();
    parser.addOption(job);
    parser.addOption({QStringLiteral("texts"), QStringLiteral("file for the texts the picture shows"),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("shows"), QStringLiteral("a text the picture waits for"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("show-limit"), QStringLiteral("milliseconds the picture waits for its texts"),
                      QStringLiteral("ms"), QString::number(showLimitMs)});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString out = parser.positionalArguments().first();

    Startup::Options options;
    options.language = parser.value(QStringLiteral("language"));
    const bool allPages = parser.isSet(QStringLiteral("all-pages"));
    if (allPages)
        options.root = TryOut::root();
    Startup startup(options);
    if (startup.start() != 0)
        return 1;
    TryOut::holdJob(parser.value(job));
    if (allPages)
        TryOut::openJobMachines(&app);
    auto* window = qobject_cast<QQuickWindow*>(startup.engine()->rootObjects().first());
    if (!window)
        return 1;
    const int delay = parser.value(QStringLiteral("delay")).toInt();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    if (parser.isSet(QStringLiteral("page")))
        QTimer::singleShot(delay / 2, [&] {
            PageEvent::pageEventSolo->currentPageSet(parser.value(QStringLiteral("page")));
        });
    RequestedDialog dialog(parser.isSet(QStringLiteral("dialog")), parser.value(QStringLiteral("dialog")));
    const bool ofJob = allPages && !parser.value(job).isEmpty();
    const int showLimit = parser.value(QStringLiteral("show-limit")).toInt();
    int status = 1;
    const auto takePicture = [&] {
        const QImage picture = window->grabWindow();
        const bool saved = !picture.isNull() && picture.save(out);
        status = saved ? 0 : 1;
        const QString away = dialog.missing(window);
        if (!away.isEmpty()) {
            std::fprintf(stderr, "davadi_screenshot: %s\n", qPrintable(away));
            status = 1;
        }
        const QStringList empty = ofJob ? emptyTables(window) : QStringList();
        if (!empty.isEmpty()) {
            std::fprintf(stderr, "davadi_screenshot: the picture shows an empty table (%s): the job was not shown\n",
                         qPrintable(empty.join(QStringLiteral(", "))));
            status = 1;
        }
        if (parser.isSet(QStringLiteral("texts")) &&
            !writeShownTexts(window, parser.value(QStringLiteral("texts"))))
            status = 1;
        std::fprintf(stderr, "davadi_screenshot: %s %s (%dx%d)\n", saved ? "wrote" : "could not write",
                     qPrintable(out), picture.width(), picture.height());
        QCoreApplication::quit();
    };
    // The expressions run in turn, each once the one before has settled: a quarter of the delay has
    // passed with no block dialog open (a job loads behind one), the job pages' machines running, the
    // work page in standby when it shows a job, and every tick on time (a late one means the program,
    // or the machine it shares, is still busy). The dialog asked for follows the last alike, and the
    // picture follows it, once the window shows the texts asked for and, of a job, no empty table.
    const QStringList steps = parser.values(QStringLiteral("eval"));
    const QStringList wanted = parser.values(QStringLiteral("shows"));
    bool busy = false;
    QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &app,
                     [&busy, &dialog](const QVariantMap& msg) {
                         if (!dialog.heard(msg) && msg.value(QStringLiteral("dialog")) == QLatin1String("block"))
                             busy = msg.value(QStringLiteral("opt")) == QLatin1String("open");
                     });
    int next = 0;
    QElapsedTimer settled, stepStarted;
    QTimer tick;
    const auto runStep = [&] {
        QQmlExpression expression(startup.engine()->rootContext(), window, steps.at(next++));
        expression.evaluate();
        if (expression.hasError())
            std::fprintf(stderr, "davadi_screenshot: %s\n", qPrintable(expression.error().toString()));
        settled.start();
        stepStarted.start();
    };
    QElapsedTimer sinceTick;
    const auto workLoading = [] {
        const PageEvent* page = PageEvent::pageEventSolo;
        return page->currentPageGet() == QLatin1String("file") && page->filePageGet() == QLatin1String("work")
            && !WorkEvent::workEventSolo->currentFileGet().trimmed().isEmpty()
            && WorkEvent::workEventSolo->workStateGet() != QLatin1String("standby");
    };
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const bool late = sinceTick.restart() > 3 * tickMs;
        const bool starting = ofJob && !jobMachinesRun();
        if ((busy || late || starting || workLoading()) && stepStarted.elapsed() < busyLimitMs) {
            settled.start();
            return;
        }
        if (settled.elapsed() < delay / 4)
            return;
        if (next < steps.size()) {
            runStep();
            return;
        }
        if (dialog.due() && (!dialog.made() || stepStarted.elapsed() < showLimit)) {
            if (!dialog.made())
                stepStarted.start();
            dialog.make();
            settled.start();
            return;
        }
        const bool filled = showsAll(window, wanted) && (!ofJob || emptyTables(window).isEmpty());
        if (!filled && stepStarted.elapsed() < showLimit) {
            settled.start();
            return;
        }
        tick.stop();
        takePicture();
    });
    // The first expression, or without one the picture, waits alike: a page chosen at half the delay
    // fills itself from a timer of its own, and the machines opened at the start run only a pass of the
    // event loop later, which a busy machine may hold back past the delay.
    QTimer::singleShot(delay / 2, [&] {
        settled.start();
        stepStarted.start();
        sinceTick.start();
        tick.start(tickMs);
    });
    app.exec();
    return status;
}
