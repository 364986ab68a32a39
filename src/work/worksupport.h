#pragma once
// What the production run's steps share: the calls of the run strategy and the run log, the
// dialogs, and the component records of the job file on the work connection.
#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace WorkSupport {

// "database.work_strategy" with the verb and its arguments.
QVariant strategy(const QString& verb, const QVariantList& args = {});
// One run-log entry: "database.loginput_opt" with the run-log switch, the job and the four texts.
void runLog(const QString& type, const QString& value, const QString& extend = QString(),
            const QString& extra = QString());

void dialog(const QVariantMap& msg);
void tips(const QString& text);
void info(const QString& text);
void warning(const QString& text);

// Rows of UnionComponent on the work connection; a row outside them gives an empty record.
int componentCount();
QSqlRecord component(int row);
// The run state of a row as the completion list shows it ("Done", "Left" set aside, "" pending).
bool setStatus(int row, const QString& status);

// A general-format number with at most six significant digits ("0.123457").
QString num(double v);

}
