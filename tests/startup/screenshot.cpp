// davadi_screenshot: starts the program as main() does, lets the start-up timers run, optionally
// selects a page or opens a dialog, then saves a picture of the main window and quits. Needs a
// real display or Xvfb (the offscreen platform grabs empty pictures).
//   davadi_screenshot <out.png> [--page NAME] [--dialog JSON] [--eval JS] [--language NAME] [--size WxH]
//   [--delay MS] [--all-pages]
// --eval runs a QML expression in the window's context once the page shows (a sub-page, a popup);
// --language installs that translation in place of the stored language's; --size resizes the window;
// --all-pages pictures the try-out window of every built page (tryout.h) in place of the main window.
#include "eventobjects.h"
#include "startup.h"
#include "tryout.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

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
    if (allPages)
        TryOut::openJobMachines(&app);
    auto* window = qobject_cast<QQuickWindow*>(startup.engine()->rootObjects().first());
    if (!window)
        return 1;
    const int delay = parser.value(QStringLiteral("delay")).toInt();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() == 2)
        window->resize(size[0].toInt(), size[1].toInt());
    if (parser.isSet(QStringLiteral("eval"))) {
        QTimer::singleShot(delay * 3 / 4, [&] {
            QQmlExpression expression(startup.engine()->rootContext(), window,
                                      parser.value(QStringLiteral("eval")));
            expression.evaluate();
            if (expression.hasError())
                std::fprintf(stderr, "davadi_screenshot: %s\n", qPrintable(expression.error().toString()));
        });
    }
    if (parser.isSet(QStringLiteral("page")))
        QTimer::singleShot(delay / 2, [&] {
            PageEvent::pageEventSolo->currentPageSet(parser.value(QStringLiteral("page")));
        });
    if (parser.isSet(QStringLiteral("dialog"))) {
        const QVariantMap request =
            QJsonDocument::fromJson(parser.value(QStringLiteral("dialog")).toUtf8()).toVariant().toMap();
        QTimer::singleShot(delay / 2, [request] { DialogEvent::DialogEventSolo->qmlMsg(request); });
    }
    int status = 1;
    QTimer::singleShot(delay, [&] {
        const QImage picture = window->grabWindow();
        status = !picture.isNull() && picture.save(out) ? 0 : 1;
        std::fprintf(stderr, "davadi_screenshot: %s %s (%dx%d)\n", status == 0 ? "wrote" : "could not write",
                     qPrintable(out), picture.width(), picture.height());
        QCoreApplication::quit();
    });
    app.exec();
    return status;
}
