#pragma once
#include <QString>
#include <QStringList>

// Cuts an SQL script into single statements for a driver that runs one statement at a time.
namespace SqlScript {

// Cuts after every statement. For a separator that ends in ";" (";" or "END;") a cut falls at each
// ";" that completes a statement, so a ";" inside a quoted literal, a quoted name, a comment or a
// trigger body does not cut; another separator cuts where it stands outside quotes and comments.
// Pieces that hold nothing but blanks and comments are dropped; a last piece that does not end at a
// cut gets the separator appended.
QStringList split(const QString& text, const QString& separator = QStringLiteral(";"));

// The first keyword of a statement, upper-cased, past blanks and comments ("" when none).
QString firstKeyword(const QString& statement);

// Whether the statements can run inside one transaction: none of them attaches, detaches,
// vacuums, sets a pragma or controls transactions itself.
bool transactionSafe(const QStringList& statements);

}
