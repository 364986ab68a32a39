/*
 * Builds one child per entry of rows, each a loop that waits for its test message and then runs
 * one move. Gantry rows run a Locate of head 1 against the NozzleBank1 position, using the row's
 * offset and speed. The other rows run a read step that fetches the height from the settings
 * table, then NzlSetHgh on channel 1. The read step either ends into the move or aborts back to
 * waiting, so a missing setting skips the move.
 */
#include "testreplace.h"

#include "database.h"
#include "eventobjects.h"
#include "logcategories.h"

#include <QDebug>

// Gantry rows carry an offset, a speed and an empty column. Height rows carry only a column;
// putup's empty column means height 0.
const TestReplace::Row TestReplace::rows[11] = {
    {"putmove1", true, {0, 18}, 100, ""},   {"putdown1", false, {}, 150, "Unused1"},
    {"putmove2", true, {0, 12}, 30, ""},    {"putdown2", false, {}, 150, "Unused2"},
    {"putmove3", true, {0, 0}, 30, ""},     {"putup", false, {}, 150, ""},
    {"pickmove1", true, {0, 0}, 100, ""},   {"pickdown1", false, {}, 150, "Unused3"},
    {"pickmove2", true, {0, 12}, 30, ""},   {"pickdown2", false, {}, 150, "Unused4"},
    {"pickmove3", true, {0, 18}, 30, ""},
};

TestReplace::TestReplace(QState* parent) : Action(QState::ParallelStates, parent, QStringLiteral("TestReplace"))
{
    for (const Row& row : rows)
        addChild(row);
}

std::optional<double> TestReplace::height(const QString& column)
{
    const QVariantList found =
        SettingDB::query(QStringLiteral("SELECT * FROM [SystemOptions] WHERE [Name] = 'NozzleBank1';"));
    if (found.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Only the first matching row is read. The value goes through text, so a stored "12.5" gives
    // 12.5 and anything unparsable gives no height.
    const double h = found.first().toMap().value(column).toString().toDouble(&ok);
    return ok ? std::optional<double>(h) : std::nullopt;
}

void TestReplace::addChild(const Row& row)
{
    auto* child = new Action(this, QString());
    auto* wait = new Action(child, QString());
    const QString name = QLatin1String(row.name);
    // The context is child, so the connection ends with the child; the name must match exactly.
    connect(ManualEvent::ManualEventSolo.get(), &ManualEvent::cppMsgChanged, child, [wait, name](const QVariantMap& msg) {
        if (msg.value(QStringLiteral("test")).toString() == name)
            emit wait->end();
    });
    if (row.gantry) {
        auto* locate = new Locate(child);
        *child << *wait ^ *locate ^ *wait;
        locate->startWith([locate, row]() {
            // Reset before filling, so no field from an earlier press carries over.
            locate->in = LocateIn();
            locate->in.head = QStringLiteral("Head1");
            locate->in.name = QStringLiteral("NozzleBank1");
            locate->in.offset = row.offset;
            locate->in.speed = row.speed;
        });
        return;
    }
    // The height is read before the move; without one the child goes back to waiting.
    auto* read = new Action(child, QString());
    auto* down = new NzlSetHgh(child);
    *child << *wait ^ *read ^ *down ^ *wait;
    // An abort leads back to wait, skipping the move.
    read->next(wait, read, &Action::abort);
    const QString column = QLatin1String(row.column);
    read->startWith([read, down, column, name]() {
        // An empty column means height 0 without any query; otherwise the setting is read again at
        // every press.
        const std::optional<double> h = column.isEmpty() ? std::optional<double>(0.0) : height(column);
        if (!h) {
            qCWarning(lcManual).noquote() << QStringLiteral("TestReplace: %1 moves nothing: no number in [%2] of the "
                                                   "SystemOptions row NozzleBank1")
                                        .arg(name, column);
            emit read->abort();
            return;
        }
        // Reset before filling, as in the gantry case.
        down->in = NzlSetHgh::In();
        down->in.chl = 1;
        down->in.hgh = *h;
        emit read->end();
    });
}
