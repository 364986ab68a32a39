/*
 * Both services repeat the same cycle, wait, then a working step, then wait again. The onRequest
 * filter accepts only its own key and stores the request's input; the step's start hook prepares
 * the work, and its summary hook answers the page. EditUcam sends a template and one point to the
 * safety service through its SecuritySync and reads back the point that service returns.
 * EditAffine puts a panel's marks into the special event and lets its step run until affineBusy
 * drops, then reads affineOut.
 */
#include "editfiducial.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "fiducialsearch.h"
#include "runpy.h"
#include "securitysrv.h"

#include "logcategories.h"

#include <QDebug>

namespace {
SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }
}

EditUcam::EditUcam(QState* parent) : EditService(parent, "EditUcam"), fiducial(new SecuritySync(this))
{
    *this << *wait ^ *fiducial ^ *wait;
    onRequest([this](const QVariantMap& msg) {
        if (!msg.value(QStringLiteral("calculateFiducial")).isValid())
            return false;
        // Only one point is searched, so the answer reads back only the first point found.
        pts = {msg.value(QStringLiteral("offset")).toPointF()};
        return true;
    });
    fiducial->startWith([this]() { request(); });
    fiducial->summary([this]() { answer(); });
}

void EditUcam::request()
{
    openBlock(tr("校正基准点..."));
    const QImage temp = ImgEvent::imgEventSolo->dequeue(QStringLiteral("fiducialTemp"));
    // Cleared before the null check, so a missing template never reposts the previous request's
    // message.
    fiducial->in.msg.clear();
    if (temp.isNull()) {
        // Posting nothing still waits for the service and answers an empty map: "校正失败!".
        qCWarning(lcEdit).noquote() << QStringLiteral("EditUcam: no fiducial template published, nothing searched");
        return;
    }
    fiducial->in.msg = {{QStringLiteral("srv"), QStringLiteral("Affine")},
                        {QStringLiteral("pts"), pts},
                        {QStringLiteral("tmp"), QVariantList{RunPy::img2Str(temp)}}};
}

void EditUcam::answer()
{
    const QVariantMap& out = fiducial->out.msg;
    qCInfo(lcEdit) << "EditUcam: answer" << out;
    const QVariantList found = out.value(QStringLiteral("pts")).toList();
    QPointF at;
    // All three tests must pass. An ok reply with no points, or a first entry pointOf cannot read,
    // shows the failure tip rather than replying with a default (0, 0) offset.
    if (out.value(QStringLiteral("ok")).toBool() && !found.isEmpty() && SecurityRequest::pointOf(found.first(), &at))
        EditMsg::reply({{QStringLiteral("calculateFiducial"), QStringLiteral("end")}, {QStringLiteral("offset"), at}});
    else
        EditMsg::tips(tr("校正失败!"));
    // The block opened in request is closed on both paths, after the reply or the tip.
    closeBlock();
    EditMsg::preview();
}

// The step's condition holds at once when start found the rows unreadable; otherwise it holds once
// affineBusy reads false after start has set it.
EditAffine::EditAffine(QState* parent)
    : EditService(parent, "EditAffine"),
      affine(pollUntil(this, [this]() { return unread || !special()->affineBusyGet(); }))
{
    *this << *wait ^ *affine ^ *wait;
    onRequest([this](const QVariantMap& msg) {
        const QVariant value = msg.value(QStringLiteral("affine"));
        if (!value.isValid())
            return false;
        panel = value.toInt();
        qCInfo(lcEdit).noquote() << QStringLiteral("panel value:  %1").arg(panel);
        return true;
    });
    affine->startWith([this]() { start(); });
    affine->summary([this]() { finish(); });
}

// The marks are handed on only when every row of the panel reads as a point with its template: a
// row left out or read as (0, 0) would check the panel against marks it does not have. A mark without
// a template of its own is sought with the job's, as the run seeks it.
void EditAffine::start()
{
    QVariantList points, templates;
    QString fault;
    bool ok = false;
    const QVariantList rows = EditFileDB::query(QStringLiteral("SELECT * FROM [FiducialList] WHERE [Value] = ?"), {panel}, &ok);
    bool read = false;
    const QString jobTemplate = EditFileDB::query(QStringLiteral("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialTemp'"), {}, &read)
                                    .value(0)
                                    .toMap()
                                    .value(QStringLiteral("Value"))
                                    .toString();
    // A failed read of either query is a fault even when rows came back. The loop then stops on
    // its first pass and nothing is handed on.
    if (!ok || !read)
        fault = QStringLiteral("the fiducials cannot be read");
    for (const QVariant& r : rows) {
        if (!fault.isEmpty())
            break;
        const QVariantMap row = r.toMap();
        const std::optional<double> x = DbValue::toNumber(row.value(QStringLiteral("X")));
        const std::optional<double> y = DbValue::toNumber(row.value(QStringLiteral("Y")));
        const QString own = row.value(QStringLiteral("Type")).toString();
        // Example: a row with X 10, Y 5 and an empty Type adds the point (10, 5) with the job's
        // template. A row whose X does not read as a number stops the loop with that row's Index
        // in the fault.
        const QString temp = own.isEmpty() ? jobTemplate : own;
        if (!x || !y || temp.isEmpty()) {
            fault = QStringLiteral("fiducial %1 has no position or no template").arg(row.value(QStringLiteral("Index")).toString());
            break;
        }
        points << QPointF(*x, *y);
        templates << temp;
    }
    // Assigned on every run, so a fault from the previous panel does not carry over.
    unread = !fault.isEmpty();
    if (unread) {
        qCWarning(lcEdit).noquote() << QStringLiteral("EditAffine: panel %1 not checked: %2").arg(panel).arg(fault);
        return;
    }
    special()->affinePtsSet(points);
    special()->affineTmpSet(templates);
    // Set last, after both lists for this panel are in place.
    special()->affineBusySet(true);
}

void EditAffine::finish()
{
    if (unread) {
        EditMsg::tips(tr("仿射失败!"));
        return;
    }
    // Read only when the work was started; its ok field chooses between logging the result and the
    // failure tip.
    const QVariantMap out = special()->affineOutGet();
    qCInfo(lcEdit) << "EditAffine: affineOut" << out;
    if (out.value(QStringLiteral("ok")).toBool())
        qCInfo(lcEdit).noquote() << QStringLiteral("EditAffine: affine %1").arg(out.value(QStringLiteral("affine")).toString());
    else
        EditMsg::tips(tr("仿射失败!"));
}
