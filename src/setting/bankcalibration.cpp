/*
 * Runs two settings operations that hand work to special services. Each is a wait → work → wait
 * chain: take stores the request's parameters and ends wait. The work step's bind publishes inputs
 * and sets the service's busy flag. A SyncPoint then polls that flag every 20 ms through
 * ServiceBound::over until the service clears it or the limit passes. The summary, finish, reads
 * the outcome and sends dialogs and the preview request.
 */
#include "bankcalibration.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "gates.h"
#include "paths.h"
#include "runpy.h"
#include "settingmsg.h"
#include "sqlmodel.h"
#include "logcategories.h"

#include <QDebug>
#include <QImage>

namespace {
SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }

// (X, Y) of the bank's row `name`; nothing when the table lacks it, or when X or Y holds no number
// (`*none` then names them: the mark is not sought at 0).
std::optional<QPointF> markOf(const QString& table, const QString& name, QString* none)
{
    // The table name is placed into the SQL text and only the row name is bound. A table without
    // that row gives an empty result.
    const QVariantList rows =
        SettingDB::query(QStringLiteral("SELECT [X], [Y] FROM [%1] WHERE [Name] = ?;").arg(table), {name});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap row = rows.first().toMap();
    *none = DbValue::noNumbers(row, {QStringLiteral("X"), QStringLiteral("Y")});
    if (!none->isEmpty())
        return std::nullopt;
    // Both conversions are known to hold numbers here, because none came back empty.
    return QPointF(*DbValue::toNumber(row.value(QStringLiteral("X"))), *DbValue::toNumber(row.value(QStringLiteral("Y"))));
}
}

// Must be called as each run starts: otherwise the limit would be measured from an earlier run and
// a stale timedOut would reach the summary.
void ServiceBound::start()
{
    timedOut = false;
    since.start();
}

// Returns false while the flag is still set and the limit has not passed. With limitMs 60000 and
// polls every 20 ms, that is about 3000 polls before stop is called.
bool ServiceBound::over(bool busy, const std::function<void()>& stop, const char* service, const char* run)
{
    if (!busy)
        return true;
    if (since.elapsed() < limitMs)
        return false;
    qCWarning(lcSetting).noquote() << QStringLiteral("%1: no answer within %2 ms: %3 is stopped")
                                          .arg(QLatin1String(service))
                                          .arg(limitMs)
                                          .arg(QLatin1String(run));
    // timedOut is set before stop, so the summary that follows the cleared flag sees the timeout.
    timedOut = true;
    stop();
    return true;
}

AffineBank::AffineBank(QState* parent)
    : Action(parent, QStringLiteral("AffineBank")),
      wait(new Action(this, QString())),
      affine(new Action(this, QString())),
      poll(new SyncPoint(affine, 20))
{
    *this << *wait ^ *affine ^ *wait;
    *affine << *poll ^ *new End(affine);

    affine->bind([this]() {
        bound.start();
        // The bound starts first, but a refused start never sets the flag, so no polling wait
        // follows.
        if (!startAlignment())
            emit affine->end();  // leaves without its summary: no result is read
    });
    poll->syncRequestWith([this]() {
        // The stop lambda clears the flag directly; over calls it only once the limit has passed.
        if (bound.over(
                special()->affineBusyGet(), [] { special()->affineBusySet(false); }, "affine",
                "the alignment"))
            poll->syncOver();
    });
    affine->summary([this]() { finish(); });
}

std::optional<QString> AffineBank::bankTable(const QString& side)
{
    // Only the exact lower-case texts match; any other side gives nothing.
    if (side == QLatin1String("left"))
        return QStringLiteral("LeftStackBank");
    if (side == QLatin1String("right"))
        return QStringLiteral("RightStackBank");
    return std::nullopt;
}

QString AffineBank::templatePath()
{
    return Paths::appDir() + QStringLiteral("temp/wc1_0.png");
}

void AffineBank::take(const QVariantMap& msg)
{
    // Any side text is stored and the run still proceeds; startAlignment refuses a side that names
    // no bank.
    table = msg.value(QStringLiteral("affine")).toString();
    emit wait->end();
}

bool AffineBank::startAlignment()
{
    const auto bank = bankTable(table);
    if (!bank) {
        qCWarning(lcSetting).noquote() << QStringLiteral("affine: no stack bank on side \"%1\"").arg(table);
        return false;
    }
    // One template picture serves both marks.
    const QImage picture(templatePath());
    std::optional<QPointF> marks[2];
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("Mark%1").arg(i + 1);
        QString none;
        marks[i] = markOf(*bank, name, &none);
        // A non-empty none means the row exists but holds a non-number; a missing row leaves none
        // empty and is reported below.
        if (!none.isEmpty()) {
            qCWarning(lcSetting).noquote()
                << QStringLiteral("affine: %1 not calibrated: %2 of %3 is no number").arg(*bank, none, name);
            SettingMsg::tips(tr("%1 的 %2 不是有效数字, 无法移动!").arg(name, none));
            return false;
        }
    }
    if (picture.isNull() || !marks[0] || !marks[1]) {
        qCWarning(lcSetting).noquote() << QStringLiteral("affine: %1 not calibrated: %2")
                                    .arg(*bank, picture.isNull() ? QStringLiteral("no template ") + templatePath()
                                                                 : QStringLiteral("a mark row is missing"));
        SettingMsg::tips(tr("料栈校准失败!"));
        return false;
    }
    // Points and templates are set before the busy flag, which starts the service.
    const QString tmp = RunPy::img2Str(picture);
    special()->affinePtsSet({*marks[0], *marks[1]});
    special()->affineTmpSet({tmp, tmp});
    special()->affineBusySet(true);
    return true;
}

void AffineBank::finish()
{
    // After a timeout, affineOut is not read.
    if (bound.timedOut) {
        SettingMsg::tips(tr("料栈校准失败!"));
        SettingMsg::openVideo();
        return;
    }
    const QVariantMap out = special()->affineOutGet();
    qCDebug(lcSetting).noquote() << QStringLiteral("affineOut:") << out;
    bool fixed = false;
    if (out.value(QStringLiteral("ok")).toBool()) {
        const QString transform = out.value(QStringLiteral("affine")).toString();
        qCDebug(lcSetting).noquote() << QStringLiteral("affine : ") + transform;
        const QVariant answer = RunPy::callFunc(QStringLiteral("database.stack_fix"), {table, transform});
        // Only the exact answer "ok" counts as success.
        fixed = answer.toString() == QLatin1String("ok");
        if (!fixed)
            qCWarning(lcSetting).noquote() << QStringLiteral("affine: stack_fix answered ") << answer.toString();
    }
    SettingMsg::tips(fixed ? tr("料栈校准完成!") : tr("料栈校准失败!"));
    if (fixed)
        if (SqlModel* model = SettingDB::model(*bankTable(table)))
            model->select();
    SettingMsg::openVideo();
}

StFixStack::StFixStack(QState* parent)
    : Action(parent, QStringLiteral("StFixStack")),
      wait(new Action(this, QString())),
      fix(new Action(this, QString())),
      loop(new SyncPoint(fix, 20))
{
    *this << *wait ^ *fix ^ *wait;
    *fix << *loop ^ *new End(fix);

    fix->bind([this]() {
        bound.start();
        // The list is copied into stackList before the flag is set, and the service loads it when
        // its run starts.
        special()->stackListSet(SettingEvent::SettingEventSolo->fixListGet());
        special()->fixStackBusySet(true);
    });
    loop->syncRequestWith([this]() {
        if (bound.over(
                special()->fixStackBusyGet(), [] { special()->fixStackBusySet(false); }, "fixstack",
                "the correction"))
            loop->syncOver();
    });
    fix->summary([this]() { finish(); });
}

void StFixStack::take(const QVariantMap& msg)
{
    tableName = msg.value(QStringLiteral("name")).toString();
    emit wait->end();
}

void StFixStack::finish()
{
    const QString failed = special()->failListGet();
    // A timeout replaces the failure list, which may be partial or stale.
    if (bound.timedOut) {
        SettingMsg::tips(tr("料栈校准失败!"));
    } else if (!failed.isEmpty()) {
        SettingMsg::info(tr("以下料栈校正失败:"));
        SettingMsg::info(failed);
    }
    SettingMsg::openVideo();
    // The reply names the table taken with this run's request.
    SettingEvent::SettingEventSolo->qmlMsg({{QStringLiteral("fixstack"), tableName}});
}
