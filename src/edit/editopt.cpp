/*
 * handle dispatches on the "editOpt" value. The two template requests share storedTemplate, which
 * reads the row's Type text from the edit connection, and both end by publishing an image under
 * the template id. cropTemplate publishes the converted image only when both the procedure and the
 * update succeed, and the stored one otherwise.
 */
#include "editopt.h"

#include "database.h"
#include "eventobjects.h"
#include "runhal.h"
#include "runpy.h"

#include "logcategories.h"

#include <QDebug>

namespace EditOpt {

namespace {
const QString templateId = QStringLiteral("fiducialTemp");

void publish(const QImage& image) { ImgEvent::imgEventSolo->enqueue(templateId, image); }

QString describe(const FiducialKey& key)
{
    return QStringLiteral("[%1] [%2] [%3]").arg(key.name, key.value, key.index);
}

// The procedure's two-level picture of a template, or a null image when it failed.
QImage binary(const QImage& source)
{
    // Out is read back from the map after the call; an Out that does not hold an HObject counts as
    // a failure, like a false return.
    QVariantMap params{{QStringLiteral("In"), source}, {QStringLiteral("Out"), QString()}};
    const bool ok = RunHal::callProc(QStringLiteral("binary"), params);
    qCDebug(lcEdit).noquote() << QStringLiteral("binary: ") << ok;
    const QVariant out = params.value(QStringLiteral("Out"));
    if (!ok || !out.canConvert<HObject>())
        return QImage();
    return RunHal::toQimage(HImage(out.value<HObject>()));
}
}

FiducialKey FiducialKey::from(const QVariantMap& msg)
{
    // Missing fields read as empty strings.
    return {msg.value(QStringLiteral("name")).toString(), msg.value(QStringLiteral("value")).toString(),
            msg.value(QStringLiteral("index")).toString()};
}

void handle(const QVariantMap& msg)
{
    const QVariant opt = msg.value(QStringLiteral("editOpt"));
    if (!opt.isValid())
        return;
    // Any other value is ignored without a log.
    const QString what = opt.toString();
    if (what == QLatin1String("getFiducialTemp"))
        showTemplate(FiducialKey::from(msg));
    else if (what == QLatin1String("getCropTemp"))
        cropTemplate(FiducialKey::from(msg));
    else if (what == QLatin1String("runpytest"))
        runLogSummary();
}

std::optional<QString> storedTemplate(const FiducialKey& key)
{
    const QVariantList rows = EditFileDB::query(
        QStringLiteral("SELECT [Type] FROM [PCB] WHERE [Name] = ? AND [Value] = ? AND [Index] = ?;"),
        {key.name, key.value, key.index});
    if (rows.isEmpty()) {
        qCWarning(lcEdit).noquote() << QStringLiteral("edit: no fiducial row %1").arg(describe(key));
        return std::nullopt;
    }
    // When several rows match, the first one returned is used.
    return rows.first().toMap().value(QStringLiteral("Type")).toString();
}

void showTemplate(const FiducialKey& key)
{
    if (const auto text = storedTemplate(key))
        publish(RunPy::str2Img(*text));
}

void cropTemplate(const FiducialKey& key)
{
    const auto text = storedTemplate(key);
    if (!text)
        return;
    const QImage stored = RunPy::str2Img(*text);
    const QImage converted = binary(stored);
    if (converted.isNull()) {
        qCWarning(lcEdit).noquote() << QStringLiteral("edit: template %1 kept, binary failed").arg(describe(key));
        publish(stored);
        return;
    }
    // The bound values follow this statement's placeholder order (name, index, value), which
    // differs from the select's.
    const bool saved = EditFileDB::db.execBound(
        {{QStringLiteral("UPDATE [PCB] SET [Type] = ? WHERE [Name] = ? AND [Index] = ? AND [Value] = ?;"),
          QVariantList{RunPy::img2Str(converted), key.name, key.index, key.value}}});
    if (!saved) {
        qCWarning(lcEdit).noquote() << QStringLiteral("edit: template %1 not stored: %2").arg(describe(key), EditFileDB::db.lastError());
        // The row is unchanged, so the stored template is what gets published.
        publish(stored);
        return;
    }
    publish(converted);
}

void runLogSummary()
{
    const bool ok = RunPy::evalScript(QStringLiteral("import logshow\nlogshow.runType()"));
    // The script's result is only logged; nothing is answered to the page.
    qCDebug(lcEdit).noquote() << QStringLiteral("runpytest: ") << ok;
}

}
