#pragma once
// What the production run's steps share: the calls of the run strategy and the run log, the
// dialogs, and the component records of the job file on the work connection.
#include <QPointF>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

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
// The warning that tells the operator why a run stopped or was refused. It is held (`refusal` of
// "workEvent") until the operator has pressed it away or starts the next run: Work shows it again
// when another warning took its place, and standby's preparation opens no popup over it.
void stopWarning(const QString& text);

// The component list as the job file on the work connection holds it, read by the run itself and
// not through the page's table model (whose rows are every column of the list joined with its
// material and footprint: reading them again at Run cost more than all of Run's checks). Rows
// are 0-based in rowid order, as the strategy counts them. What is read of the whole list is only
// each row's rowid and board position; a row's record is read when it is asked for, by its rowid.
// Run reads the list again at its start (readComponents), so that its checks and the records it
// places are those of the file as it holds it now; the list is read again as well whenever the
// work connection's component model has been (the job loaded or its table read again), and when
// nothing was read yet.
bool readComponents();
int componentCount();
// The row's record of UnionComponent; a row outside the list gives an empty record.
QSqlRecord component(int row);
// The board positions of rows ("X" and "Y") as the list was read. A row outside the list, or one
// whose X, Y or Rotation is no finite number (Component::targetFault), gives no position (NaN).
QVector<QPointF> positions(const QVariantList& rows);
// Whether `v` is a whole number (or the text of one), and which.
bool isInt(const QVariant& v, int* out = nullptr);
// Whether `v` names a row of the list (a whole number within it), and which.
bool isRow(const QVariant& v, int* row = nullptr);
// The run state of a row as the completion list shows it ("Done", "Left" set aside, "" pending).
bool setStatus(int row, const QString& status);
// The completion list read again whole, once a run has opened or resumed its pass (the page's
// table shows this model).
void rereadCompletion();

// A general-format number with at most six significant digits ("0.123457").
QString num(double v);

}
