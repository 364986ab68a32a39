// The line-sensor scope's reply, which runs on the GUI thread: one read-out of 1100 values turned
// into the "updateChart" map and delivered through qmlMsg of "toolsEvent" to a listener, either a
// C++ one that reads every value or the scope page's way, a QML handler that walks the map's keys.
// Figures: time per reply (target: 2 ms at most).
#include "ccdscope.h"
#include "nozzleactions.h"
#include "toolsupport.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
// Qt keeps argc by reference, so these live for the whole run; Qt gets only the program name,
// while main's argc and argv stay with the benchmark library.
int argcStore = 1;
char arg0[] = "bench_tools";
char* argvStore[] = {arg0, nullptr};

// Fills Samples values with 13 * ((i * 37) % 256); for example i = 7 gives 259 % 256 = 3 and so
// 39. Every value lies in 0..3315 and is never negative, which the QML listener's count relies on.
void readOut(int* data)
{
    for (int i = 0; i < NzlGetCcdData::Samples; ++i)
        data[i] = 13 * ((i * 37) % 256);
}

void BM_ScopeReplyToCppListener(benchmark::State& state)
{
    int data[NzlGetCcdData::Samples];
    readOut(data);
    qint64 sum = 0;
    // The handle is kept so that this lambda, which holds a reference to the local sum, is
    // disconnected before the function returns and later replies cannot reach it.
    auto c = QObject::connect(ToolsEvent::ToolsEventSolo.get(), &ToolsEvent::qmlMsgChanged, [&sum](const QVariantMap& m) {
        const QVariantMap values = m.value(QStringLiteral("data")).toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            sum += it.value().toInt();
    });
    for (auto _ : state)
        ToolsMsg::reply(HeadCcdScope::chartReply(data, NzlGetCcdData::Samples));
    QObject::disconnect(c);
    benchmark::DoNotOptimize(sum);
}

void BM_ScopeReplyToQmlListener(benchmark::State& state)
{
    int data[NzlGetCcdData::Samples];
    readOut(data);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("toolsEvent"), ToolsEvent::ToolsEventSolo.get());
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\n"
                      "QtObject {\n"
                      "    property int points: 0\n"
                      "    property var c: Connections {\n"
                      "        target: toolsEvent\n"
                      "        function onQmlMsgChanged(msg) {\n"
                      "            if (msg.updateChart === undefined) return\n"
                      "            var indices = Object.keys(msg.data).map(Number).sort(function (a, b) { return a - b })\n"
                      "            var n = 0\n"
                      "            for (var i = 0; i < indices.length; ++i) n += msg.data[String(indices[i])] >= 0\n"
                      "            points = n\n"
                      "        }\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    // Declared after the engine, so the listener is destroyed before it; a null result means the
    // QML could not be created, and errorString says why.
    std::unique_ptr<QObject> listener(component.create());
    if (!listener) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    for (auto _ : state)
        ToolsMsg::reply(HeadCcdScope::chartReply(data, NzlGetCcdData::Samples));
    // points counts the values >= 0 of the last reply, so it reaches Samples only if every
    // read-out value arrived under its own key.
    if (listener->property("points").toInt() != NzlGetCcdData::Samples)
        state.SkipWithError("the listener did not see the whole read-out");
}
}

BENCHMARK(BM_ScopeReplyToCppListener)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeReplyToQmlListener)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argcStore, argvStore);
    // Runs before any benchmark, since both reach the event object through
    // ToolsEvent::ToolsEventSolo.
    EventObjects::createAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
