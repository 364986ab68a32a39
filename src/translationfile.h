#pragma once
// An installed translation, taken only as far as it is checked. Qt loads a .qm without checking its
// body, and a damaged one takes the program down at the first text it translates. The build writes
// the file's SHA-256 (hex) beside it, "<file>.sha256"; a file that is not a regular file, whose
// digest differs or is missing, or that Qt does not load, is refused.

#include <QByteArray>
#include <QString>

class QTranslator;

class TranslationFile
{
public:
    // Loads `path` into `translator` (which must be empty); false when the file is refused, and then
    // the translator stays empty.
    bool load(QTranslator& translator, const QString& path);

    static QString digestPath(const QString& path) { return path + QStringLiteral(".sha256"); }

private:
    // The translator reads the checked bytes in place, not the file again: they live as long as it.
    QByteArray body;
};
