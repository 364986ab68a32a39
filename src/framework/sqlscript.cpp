#include "sqlscript.h"

#include <sqlite3.h>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Walks a script and reports, for every position outside literals, quoted names and comments,
// whether code (not blank) stands there.
class Scanner
{
public:
    explicit Scanner(const QString& text) : t(text) {}

    // Advances over one lexical unit from i; returns false at a plain character (left for the
    // caller), true when a quoted part or comment was skipped.
    bool skipQuotedOrComment(int& i) const
    {
        const QChar c = t.at(i);
        const QChar next = i + 1 < t.size() ? t.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const int end = t.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? t.size() : end + 1;
            return true;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = t.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? t.size() : end + 2;
            return true;
        }
        QChar close;
        if (c == QLatin1Char('\''))
            close = QLatin1Char('\'');
        else if (c == QLatin1Char('"'))
            close = QLatin1Char('"');
        else if (c == QLatin1Char('`'))
            close = QLatin1Char('`');
        else if (c == QLatin1Char('['))
            close = QLatin1Char(']');
        else
            return false;
        int j = i + 1;
        while (j < t.size()) {
            if (t.at(j) == close) {
                // A doubled quote stands for itself inside the literal; brackets have no escape.
                if (close != QLatin1Char(']') && j + 1 < t.size() && t.at(j + 1) == close) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        i = qMin(j + 1, t.size());
        return true;
    }

    const QString& t;
};

bool isComplete(const QString& statement)
{
    return sqlite3_complete(statement.toUtf8().constData()) != 0;
}

}

QStringList SqlScript::split(const QString& text, const QString& separator)
{
    QStringList pieces;
    if (separator.isEmpty()) {
        if (!firstKeyword(text).isEmpty() || !text.trimmed().isEmpty())
            pieces << text.trimmed();
        return pieces;
    }
    const bool statementEnd = separator.endsWith(QLatin1Char(';'));
    const bool wordStart = isWordChar(separator.at(0));
    Scanner scan(text);
    int start = 0;
    bool hasCode = false;
    int i = 0;
    while (i < text.size()) {
        if (scan.skipQuotedOrComment(i)) {
            hasCode = true;  // a literal is code; a comment alone is dropped below by firstKeyword
            continue;
        }
        // A separator that ends in ";" cuts at every ";" that completes a statement, so a
        // trigger script may hold plain statements too; any other separator cuts where it stands.
        const bool cut = statementEnd ? text.at(i) == QLatin1Char(';')
                                      : text.midRef(i, separator.size()) == separator
                                            && !(wordStart && i > start && isWordChar(text.at(i - 1)));
        if (cut) {
            const int end = i + (statementEnd ? 1 : separator.size());
            const QString piece = text.mid(start, end - start);
            if (!statementEnd || isComplete(piece)) {
                if (!firstKeyword(piece).isEmpty())
                    pieces << piece.trimmed();
                start = end;
                i = end;
                hasCode = false;
                continue;
            }
        }
        if (!text.at(i).isSpace())
            hasCode = true;
        ++i;
    }
    const QString rest = text.mid(start);
    if (hasCode && !firstKeyword(rest).isEmpty())
        pieces << rest.trimmed() + separator;
    return pieces;
}

QString SqlScript::firstKeyword(const QString& statement)
{
    Scanner scan(statement);
    int i = 0;
    while (i < statement.size()) {
        const QChar c = statement.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const bool comment = (c == QLatin1Char('-') || c == QLatin1Char('/'));
        if (comment && scan.skipQuotedOrComment(i))
            continue;
        int j = i;
        while (j < statement.size() && isWordChar(statement.at(j)))
            ++j;
        return j == i ? QString(c) : statement.mid(i, j - i).toUpper();
    }
    return QString();
}

bool SqlScript::transactionSafe(const QStringList& statements)
{
    static const QStringList outside = {
        QStringLiteral("ATTACH"), QStringLiteral("DETACH"), QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"), QStringLiteral("END"), QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("VACUUM"),
        QStringLiteral("PRAGMA")};
    for (const QString& s : statements) {
        if (outside.contains(firstKeyword(s)))
            return false;
    }
    return true;
}
