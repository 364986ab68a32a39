/*
 * Loads a Qt translation only after its bytes match the SHA-256 hex digest stored beside it, and
 * keeps the checked bytes for the translator to read.
 */
#include "translationfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

namespace {
// The whole of a regular file; empty when it is none or cannot be read.
QByteArray readRegular(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
}

bool TranslationFile::load(QTranslator& translator, const QString& path)
{
    const QByteArray bytes = readRegular(path);
    // trimmed drops a trailing newline from the digest file; the comparison is case-sensitive, and
    // toHex gives lowercase hex.
    const QByteArray digest = readRegular(digestPath(path)).trimmed();
    if (bytes.isEmpty() || digest.isEmpty() ||
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != digest)
        return false;
    body = bytes;
    return translator.load(reinterpret_cast<const uchar*>(body.constData()), body.size());
}
