#pragma once
// A record as a query hands it over, from named values (each field typed as its value).

#include <QSqlField>
#include <QSqlRecord>
#include <QVariantMap>

namespace testkit {

inline QSqlRecord record(const QVariantMap& values)
{
    QSqlRecord r;
    for (auto it = values.begin(); it != values.end(); ++it) {
        QSqlField f(it.key(), it.value().type());
        f.setValue(it.value());
        r.append(f);
    }
    return r;
}

} // namespace testkit
