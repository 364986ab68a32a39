#pragma once
// The utility requests of the job pages on `cppMsg` of "editEvent" ("editOpt"), served inside the
// page's assignment, whether or not the edit machine runs:
// - "getFiducialTemp": the template of the fiducial row ("name", "value", "index") of the job
//   being edited, published under "fiducialTemp";
// - "getCropTemp": the same template reduced to two levels by the procedure "binary", stored in
//   the row and published; when "binary" fails the stored template stays and is published again;
// - "runpytest": the log summary "logshow.runType()" of the Python engine.
// A row that does not match is logged, and nothing is stored or published. Values are bound, so
// any text (a quote included) is only data.
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace EditOpt {
void handle(const QVariantMap& msg);

// A fiducial row of the PCB table of the job being edited.
struct FiducialKey
{
    QString name, value, index;
    static FiducialKey from(const QVariantMap& msg);
};
// The stored template text of the row, or nothing when no row matches.
std::optional<QString> storedTemplate(const FiducialKey& key);
void showTemplate(const FiducialKey& key);
void cropTemplate(const FiducialKey& key);
void runLogSummary();
}
