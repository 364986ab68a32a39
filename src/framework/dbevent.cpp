// The machine settings held by DatabaseEvent: written back to their rows on every change and loaded
// once at start-up.
#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"

#include <QMetaProperty>

namespace {

// Which of the three databases a cell lives in. connection() maps it to a handle, and fileOf()
// maps it to the file name used in the load's grouping key and its log messages.
enum class Db { Setting, System, Version };

// Setting is handled after the switch, so any value outside the three cases also lands on
// SettingDB.
Database& connection(Db db)
{
    switch (db) {
    case Db::System:
        return SystemDB::db;
    case Db::Version:
        return VersionDB::db;
    case Db::Setting:
        break;
    }
    return SettingDB::db;
}

// This is only a label: syncFromDatabase puts it into the key that groups cells by row and into
// its messages, and nothing here opens the file.
QString fileOf(Db db)
{
    switch (db) {
    case Db::System:
        return QStringLiteral("system.db");
    case Db::Version:
        return QStringLiteral("version.db");
    case Db::Setting:
        break;
    }
    return QStringLiteral("setting.db");
}

// property, database, table, column, row: the stored cell of each written-back setting, in the
// order the handlers are connected.
#define DAVADI_SETTING_CELLS(X)                                               \
    X(linScaleX, Setting, "LinerEncoder", "X", "Scale")                       \
    X(linScaleY, Setting, "LinerEncoder", "Y", "Scale")                       \
    X(ucamName, Setting, "PlacementHead", "DeviceName", "Ucam")               \
    X(ucamFocus, Setting, "PlacementHead", "Focus", "Ucam")                   \
    X(ucamExp, Setting, "PlacementHead", "Exposure", "Ucam")                  \
    X(ucamScale, Setting, "PlacementHead", "Scale", "Ucam")                   \
    X(ucamLight, Setting, "PlacementHead", "Light", "Ucam")                   \
    X(ucamRotation, Setting, "SystemOptions", "Value", "UcamRotation")        \
    X(dcamName, Setting, "Platform", "DeviceName", "Dcam")                    \
    X(dcamFocus, Setting, "Platform", "Focus", "Dcam")                        \
    X(dcamExp, Setting, "Platform", "Exposure", "Dcam")                       \
    X(dcamScale, Setting, "Platform", "Scale", "Dcam")                        \
    X(dcamLight, Setting, "Platform", "Light", "Dcam")                        \
    X(dcamLightSize, Setting, "Platform", "Scale", "Dump")                    \
    X(dcamRotation, Setting, "SystemOptions", "Value", "DcamRotation")        \
    X(dcamROIx, Setting, "SystemOptions", "Unused1", "DcamRotation")          \
    X(dcamROIy, Setting, "SystemOptions", "Unused2", "DcamRotation")          \
    X(dcamROIradius, Setting, "SystemOptions", "Unused3", "DcamRotation")     \
    X(pickHeightBase, Setting, "SystemOptions", "Value", "PickHeightBase")    \
    X(placeHeightBase, Setting, "SystemOptions", "Value", "PlaceHeightBase")  \
    X(needleHigh, Setting, "SystemOptions", "Value", "NeedleHigh")            \
    X(shootingHeightBase, System, "Options", "Value", "ShootingHeightBase")   \
    X(nozzleHead1, Setting, "SystemOptions", "Value", "Head1Nozzle")          \
    X(nozzleHead2, Setting, "SystemOptions", "Value", "Head2Nozzle")          \
    X(nozzleBank1, Setting, "SystemOptions", "Value", "NozzleBank1")          \
    X(nozzleBank2, Setting, "SystemOptions", "Value", "NozzleBank2")          \
    X(nozzleBank3, Setting, "SystemOptions", "Value", "NozzleBank3")          \
    X(nozzleBank4, Setting, "SystemOptions", "Value", "NozzleBank4")          \
    X(nozzleBank5, Setting, "SystemOptions", "Value", "NozzleBank5")          \
    X(movingSpeed, Setting, "Platform", "Light", "Origin")                    \
    X(feedTwice, System, "Options", "Value", "FeedTwice")                     \
    X(logWrite, System, "Options", "Value", "pitch4")                         \
    X(originFix, System, "Options", "Value", "pitch2back")                    \
    X(leftBankName, Setting, "SystemOptions", "Unused1", "SNCode")            \
    X(rightBankName, Setting, "SystemOptions", "Unused2", "SNCode")           \
    X(head1Enable, Setting, "SystemOptions", "Unused1", "Head1Nozzle")        \
    X(head2Enable, Setting, "SystemOptions", "Unused1", "Head2Nozzle")

// One cell read by the start-up load, in load order; cells of one row are read with one SELECT.
struct LoadCell
{
    Db db;
    // The field order is table, row, column, unlike the macro's table, column, row, so an entry
    // copied between the two lists must be reordered.
    const char* table;
    const char* row;
    const char* column;
    // The Q_PROPERTY name that indexOfProperty looks up; it must match a declared property
    // exactly.
    const char* property;
};

// Adjacent entries with the same database, table and row share one SELECT. Grouping compares each
// entry only with the one before it, so splitting a row's cells apart costs a second query of that
// row. sncode, language, doorHave, version and nozzleBankExist are read here but have no entry in
// DAVADI_SETTING_CELLS, so this file never writes them back.
const LoadCell loadCells[] = {
    {Db::Setting, "SystemOptions", "SNCode", "Value", "sncode"},
    {Db::Setting, "SystemOptions", "SNCode", "Unused1", "leftBankName"},
    {Db::Setting, "SystemOptions", "SNCode", "Unused2", "rightBankName"},
    {Db::Setting, "SystemOptions", "Language", "Value", "language"},
    {Db::System, "Options", "pitch2", "Value", "doorHave"},
    {Db::Version, "Options", "version", "Value", "version"},
    {Db::Setting, "LinerEncoder", "Scale", "X", "linScaleX"},
    {Db::Setting, "LinerEncoder", "Scale", "Y", "linScaleY"},
    {Db::Setting, "PlacementHead", "Ucam", "DeviceName", "ucamName"},
    {Db::Setting, "PlacementHead", "Ucam", "Focus", "ucamFocus"},
    {Db::Setting, "PlacementHead", "Ucam", "Exposure", "ucamExp"},
    {Db::Setting, "PlacementHead", "Ucam", "Scale", "ucamScale"},
    {Db::Setting, "PlacementHead", "Ucam", "Light", "ucamLight"},
    {Db::Setting, "SystemOptions", "UcamRotation", "Value", "ucamRotation"},
    {Db::Setting, "Platform", "Dcam", "DeviceName", "dcamName"},
    {Db::Setting, "Platform", "Dcam", "Focus", "dcamFocus"},
    {Db::Setting, "Platform", "Dcam", "Exposure", "dcamExp"},
    {Db::Setting, "Platform", "Dcam", "Scale", "dcamScale"},
    {Db::Setting, "Platform", "Dcam", "Light", "dcamLight"},
    {Db::Setting, "Platform", "Dump", "Scale", "dcamLightSize"},
    {Db::Setting, "SystemOptions", "DcamRotation", "Value", "dcamRotation"},
    {Db::Setting, "SystemOptions", "DcamRotation", "Unused1", "dcamROIx"},
    {Db::Setting, "SystemOptions", "DcamRotation", "Unused2", "dcamROIy"},
    {Db::Setting, "SystemOptions", "DcamRotation", "Unused3", "dcamROIradius"},
    {Db::Setting, "Platform", "Origin", "Light", "movingSpeed"},
    {Db::Setting, "SystemOptions", "PickHeightBase", "Value", "pickHeightBase"},
    {Db::Setting, "SystemOptions", "PlaceHeightBase", "Value", "placeHeightBase"},
    {Db::Setting, "SystemOptions", "NeedleHigh", "Value", "needleHigh"},
    {Db::System, "Options", "ShootingHeightBase", "Value", "shootingHeightBase"},
    {Db::Setting, "SystemOptions", "Head1Nozzle", "Value", "nozzleHead1"},
    {Db::Setting, "SystemOptions", "Head1Nozzle", "Unused1", "head1Enable"},
    {Db::Setting, "SystemOptions", "Head2Nozzle", "Value", "nozzleHead2"},
    {Db::Setting, "SystemOptions", "Head2Nozzle", "Unused1", "head2Enable"},
    {Db::Setting, "SystemOptions", "NozzleBank1", "Value", "nozzleBank1"},
    {Db::Setting, "SystemOptions", "NozzleBank2", "Value", "nozzleBank2"},
    {Db::Setting, "SystemOptions", "NozzleBank3", "Value", "nozzleBank3"},
    {Db::Setting, "SystemOptions", "NozzleBank4", "Value", "nozzleBank4"},
    {Db::Setting, "SystemOptions", "NozzleBank5", "Value", "nozzleBank5"},
    {Db::System, "Options", "NozzleBankExist", "Value", "nozzleBankExist"},
    {Db::System, "Options", "FeedTwice", "Value", "feedTwice"},
    {Db::System, "Options", "pitch4", "Value", "logWrite"},
    {Db::System, "Options", "pitch2back", "Value", "originFix"},
};

// The stored value in the property's type, or an invalid variant when it is no such value.
QVariant converted(const QVariant& stored, int type)
{
    // Picks the reader by the property's type. A Double property takes " 1.5 " as 1.5 and refuses
    // "abc". An Int property takes 3.0 as 3 but refuses 3.5. A Bool property takes NULL as false,
    // so a NULL flag never fails the load.
    switch (type) {
    case QMetaType::Double:
        if (const auto v = DbValue::toNumber(stored))
            return *v;
        return QVariant();
    case QMetaType::Int:
        if (const auto v = DbValue::toInteger(stored))
            return *v;
        return QVariant();
    case QMetaType::Bool:
        if (const auto v = DbValue::toFlag(stored))
            return *v;
        return QVariant();
    // Any other type, QString included, receives text, and NULL becomes an empty string, so such a
    // cell fails only when its column is absent.
    default:
        return stored.isNull() ? QVariant(QString()) : QVariant(stored.toString());
    }
}

// The arguments follow the macro's order (table, column, row), which differs from LoadCell's
// order.
void writeBack(Db db, const char* table, const char* column, const char* row, const QVariant& value)
{
    // Table and column are spliced into the statement between brackets, while the value and the
    // row name are bound. DbValue::text stores a double through DbValue::number and a bool as "1"
    // or "0". The row is found by its Name column.
    connection(db).query(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [Name] = ?")
                             .arg(QLatin1String(table), QLatin1String(column)),
                         {DbValue::text(value), QLatin1String(row)});
}

}

void DatabaseEvent::init()
{
    // Connected before any other listener, so the stored row changes first.
#define DAVADI_CONNECT_WRITEBACK(p, db, table, column, row) \
    p##ChangedWith([this] {                                  \
        if (!loading)                                        \
            writeBack(Db::db, table, column, row, QVariant::fromValue(p)); \
    });
    // Expands to one handler per cell. Each handler reads the member when the signal comes and
    // stays silent while loading is set, so the writes syncFromDatabase makes through the setters
    // do not echo back to the rows.
    DAVADI_SETTING_CELLS(DAVADI_CONNECT_WRITEBACK)
#undef DAVADI_CONNECT_WRITEBACK
}

bool DatabaseEvent::syncFromDatabase()
{
    // A missing row or an unreadable cell clears this. The loop still runs through every cell, so
    // one fault does not stop the rest from loading.
    bool complete = true;
    // Set before the first property write and cleared only after the loop; there is no return in
    // between, so the handlers stay silent for the whole load.
    loading = true;
    QVariantMap rowValues;
    QString current;
    for (const LoadCell& cell : loadCells) {
        // For example, the five Ucam cells all give "setting.db/PlacementHead/Ucam", so only the
        // first of them queries.
        const QString key = fileOf(cell.db) + QLatin1Char('/') + QLatin1String(cell.table) + QLatin1Char('/') + QLatin1String(cell.row);
        if (key != current) {
            current = key;
            const QVariantList rows = connection(cell.db).query(
                QStringLiteral("SELECT * FROM [%1] WHERE [Name] = ?").arg(QLatin1String(cell.table)), {QLatin1String(cell.row)});
            // An empty result gives an invalid first element and therefore an empty map, which the
            // check below uses to skip that row's cells.
            rowValues = rows.value(0).toMap();
            // A missing row is logged once here, not once per cell.
            if (rows.isEmpty()) {
                qCCritical(lcData).noquote()
                    << QStringLiteral("broken installation: %1 has no row [%2] in [%3]")
                           .arg(fileOf(cell.db), QLatin1String(cell.row), QLatin1String(cell.table));
                complete = false;
            }
        }
        // Every later cell of a missing row also lands here and is skipped without a further
        // message.
        if (rowValues.isEmpty())
            continue;
        const QString column = QLatin1String(cell.column);
        // The property is looked up by its name at run time, so a misspelt name in loadCells is
        // not caught when compiling.
        const QMetaProperty prop = metaObject()->property(metaObject()->indexOfProperty(cell.property));
        // An absent column and an unconvertible stored value both end as an invalid variant. The
        // message below tells them apart by printing 'nothing' or the stored text.
        const QVariant value = rowValues.contains(column) ? converted(rowValues.value(column), prop.userType()) : QVariant();
        if (!value.isValid()) {
            qCCritical(lcData).noquote()
                << QStringLiteral(
                       "broken installation: %1 [%2] row [%3] column [%4] holds %5, no value for %6")
                       .arg(fileOf(cell.db), QLatin1String(cell.table), QLatin1String(cell.row), column,
                            rowValues.contains(column) ? "'" + rowValues.value(column).toString() + "'"
                                                       : QStringLiteral("nothing"),
                            QLatin1String(cell.property));
            complete = false;
            continue;
        }
        // Goes through the property's setter, so its change signal fires, and the write-back
        // handlers see loading set and do nothing.
        prop.write(this, value);
    }
    // Reset before returning, so changes made after the load are written back again.
    loading = false;
    return complete;
}
