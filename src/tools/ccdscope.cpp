/*
 * Builds the three parallel loops of the line-sensor scope and sends each page request to one of
 * them by ending that loop's wait step. The constructor chains the loops, attaches the reply
 * callbacks to the nozzle actions and registers request() as the handler. request() writes an
 * action's inputs before ending its wait, so the action reads them when it starts. chartReply
 * turns one read-out into the map the scope page receives.
 */
#include "ccdscope.h"

#include "toolsupport.h"

namespace {
// wait -> action -> wait, `wait` first.
void closeLoop(Action* owner, Action* wait, Action* first, Action* last)
{
    *owner << *wait ^ *first;
    *last ^ *wait;
}
}

HeadCcdScope::HeadCcdScope(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      getExpLoop(new Action(this, QString())),
      setExpLoop(new Action(this, QString())),
      updateChartLoop(new Action(this, QString())),
      getExpWait(new Action(getExpLoop, QString())),
      nzlGetExp(new NzlGetExposure(getExpLoop)),
      setExpWait(new Action(setExpLoop, QString())),
      nzlSetExp(new NzlSetExposure(setExpLoop)),
      chartWait(new Action(updateChartLoop, QString())),
      blockTime(new Delay(1000, updateChartLoop, QString())),
      nzlGetCcdData(new NzlGetCcdData(updateChartLoop))
{
    // The get and set loops each hold a single action, so that action is both the first and the
    // last of its loop.
    closeLoop(getExpLoop, getExpWait, nzlGetExp, nzlGetExp);
    closeLoop(setExpLoop, setExpWait, nzlSetExp, nzlSetExp);
    // The chart loop has two steps: the 1000 ms delay first, then the read-out. The next line
    // links the two between the wait's ends.
    closeLoop(updateChartLoop, chartWait, blockTime, nzlGetCcdData);
    *blockTime ^ *nzlGetCcdData;

    nzlGetExp->summary([this]() {
        ToolsMsg::reply({{QStringLiteral("ccdScope"), QStringLiteral("exposure")},
                         {QStringLiteral("exp"), nzlGetExp->out.exposure}});
    });
    // The block opens when the delay starts and is closed by the read-out's summary, so it covers
    // the delay plus the read.
    blockTime->startWith([]() { ToolsMsg::blockOpen(tr("读取中...")); });
    nzlGetCcdData->summary([this]() {
        ToolsMsg::reply(chartReply(nzlGetCcdData->out.data, NzlGetCcdData::Samples));
        ToolsMsg::blockClose();
    });
    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) { request(msg); });
}

void HeadCcdScope::request(const QVariantMap& msg)
{
    const QString what = ToolsMsg::text(msg, "ccdScope");
    // chl is read for every request, even one whose kind matches none below; an unknown kind then
    // changes nothing.
    const int chl = ToolsMsg::number(msg, "chl");
    if (what == QLatin1String("getExp")) {
        nzlGetExp->in.chl = chl;
        emit getExpWait->end();
    } else if (what == QLatin1String("setExp")) {
        nzlSetExp->in.chl = chl;
        nzlSetExp->in.exposure = ToolsMsg::number(msg, "exp");
        emit setExpWait->end();
    } else if (what == QLatin1String("updateChart")) {
        nzlGetCcdData->in.chl = chl;
        emit chartWait->end();
    }
}

// data must hold at least count values. The keys are text in a QMap, so they are ordered as
// strings: "10" comes before "2".
QVariantMap HeadCcdScope::chartReply(const int* data, int count)
{
    QVariantMap values;
    for (int i = 0; i < count; ++i)
        values.insert(QString::number(i), data[i]);
    return {{QStringLiteral("updateChart"), QStringLiteral("start")}, {QStringLiteral("data"), values}};
}
