#pragma once
// The settings machine beside the start-up machine (tests/service/servicerig.h), what it sends to
// the pages as one ordered log, and a stand-in that plays the special services on "specialEvent":
// it takes each run that a busy flag starts and, `delayMs` later, publishes its forced answer and
// clears the flag, as the services do.

#include "servicerig.h"

#include "setting.h"

#include <QTimer>

#include <array>

namespace settingtest {

// Dialog requests, video requests and the settings page replies, in the order they were sent.
class PageLog
{
public:
    PageLog()
    {
        links << QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            lines << QStringLiteral("dialog %1 %2").arg(m.value("dialog").toString(), m.value("content").toString());
        });
        links << QObject::connect(ImgEvent::imgEventSolo.get(), &ImgEvent::cppMsgChanged, [this](const QVariantMap& m) {
            lines << QStringLiteral("video %1 %2 %3")
                         .arg(m.value("srv").toString(), m.value("cam").toString(), m.value("chl").toString())
                         .trimmed();
        });
        links << QObject::connect(SettingEvent::SettingEventSolo.get(), &SettingEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            for (auto it = m.begin(); it != m.end(); ++it)
                lines << QStringLiteral("reply %1 %2").arg(it.key(), it.value().toString());
        });
    }
    ~PageLog()
    {
        for (const auto& l : links)
            QObject::disconnect(l);
    }
    PageLog(const PageLog&) = delete;
    PageLog& operator=(const PageLog&) = delete;

    QStringList lines;

private:
    QList<QMetaObject::Connection> links;
};

class SpecialStandIn : public QObject
{
public:
    SpecialStandIn()
    {
        SpecialEvent* s = SpecialEvent::SpecialEventSolo;
        s->affineBusyChangedWith([this, s](bool busy) {
            if (!busy || !active)
                return;
            ++affineRuns;
            pts = s->affinePtsGet();
            tmp = s->affineTmpGet();
            QTimer::singleShot(delayMs, this, [s, this]() {
                s->affineOutSet(affineOut);
                s->affineBusySet(false);
            });
        });
        s->fixStackBusyChangedWith([this, s](bool busy) {
            if (!busy || !active)
                return;
            ++fixRuns;
            stacks = s->stackListGet();
            QTimer::singleShot(delayMs, this, [s, this]() {
                s->failListSet(failList);
                s->fixStackBusySet(false);
            });
        });
    }
    void clear()
    {
        affineRuns = fixRuns = 0;
        pts.clear();
        tmp.clear();
        stacks.clear();
        affineOut.clear();
        failList.clear();
        delayMs = 50;
    }

    bool active = true;
    int delayMs = 50;
    QVariantMap affineOut;
    QString failList;
    int affineRuns = 0, fixRuns = 0;
    QVariantList pts, tmp;
    QList<QString> stacks;
};

// The rows of a stack bank table by name: X, Y, NeedleX, NeedleY.
using BankRow = std::array<double, 4>;
inline QMap<QString, BankRow> bankRows(const QString& table)
{
    QMap<QString, BankRow> out;
    for (const QVariant& r : SettingDB::query(QStringLiteral("SELECT * FROM [%1]").arg(table))) {
        const QVariantMap row = r.toMap();
        out.insert(row.value("Name").toString(), {row.value("X").toDouble(), row.value("Y").toDouble(),
                                                  row.value("NeedleX").toDouble(), row.value("NeedleY").toDouble()});
    }
    return out;
}

// The settings machine object as the program makes it.
struct SettingMachine
{
    SettingMachine()
        : machine(QStringLiteral("setting_machine"), SettingEvent::SettingEventSolo.get(),
                  [](QState* parent) { return new Setting(parent); })
    {
    }
    Setting* root() const { return qobject_cast<Setting*>(machine.root); }
    static void send(const QVariantMap& msg) { SettingEvent::SettingEventSolo->cppMsg(msg); }
    bool open()
    {
        send({{QStringLiteral("machine"), QStringLiteral("open")}});
        return servicetest::waitUntil([this]() { return machine.machine->isRunning() && root()->active(); }, 2000);
    }
    // Waits until no operation is under way.
    bool idle(int ms) { return servicetest::waitUntil([this]() { return !root()->underWay(); }, ms); }

    Machine machine;
};

} // namespace settingtest
