/*
 * Runs two edit services from editor requests: EditFeed places one component from the components
 * model through the assembly cycle, and EditPickingTest feeds, picks, measures, dumps and checks
 * one material. Each service's take() validates a request and stores what it keeps, and its true
 * result lets EditService end an active `wait`; each step then reads those fields as it starts.
 * EditFeed sets the cycle's busy flag, polls until the flag clears, then moves back over the
 * component. EditPickingTest resets the head, runs the chain built in buildTest(), and moves back
 * to the stored position. Both switch the pump off before the move back.
 */
#include "editpick.h"

#include "ccdalign.h"
#include "component.h"
#include "database.h"
#include "dbvalue.h"
#include "dcamalign.h"
#include "eventobjects.h"
#include "feed.h"
#include "pick.h"
#include "place.h"
#include "securitysrv.h"
#include "sqlmodel.h"

#include "logcategories.h"

#include <QDebug>

#include <memory>

namespace {
// The assembly cycle's single shared object; every busy check and setting below goes through it.
AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }

// Request for a SecuritySync step: the "Locate" service with the position to move to.
QVariantMap locate(QPointF offset)
{
    return {{QStringLiteral("srv"), QStringLiteral("Locate")}, {QStringLiteral("offset"), offset}};
}
}

// Identity board matrix for affineSet, so the component's coordinates are used as the record holds
// them.
const QString EditFeed::Identity = QStringLiteral("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]");
const QStringList EditPickingTest::MovedBy{QStringLiteral("PickOffsetX"), QStringLiteral("PickOffsetY"),
                                           QStringLiteral("PickHeight"), QStringLiteral("HoldingHeight"),
                                           QStringLiteral("Thickness")};

// The run is wait, then the poll, then the move back, then wait again. The poll's entry starts the
// cycle, so polling ends only once the cycle has cleared busy.
EditFeed::EditFeed(QState* parent)
    : EditService(parent, "EditFeed"),
      feed(pollUntil(this, []() { return !assembly()->busyGet(); })),
      moveBack(new SecuritySync(this))
{
    *this << *wait ^ *feed ^ *moveBack ^ *wait;
    onRequest([this](const QVariantMap& msg) { return take(msg); });
    feed->startWith([this]() { start(); });
    // The pump goes off before the move back, since the cycle that needed the vacuum has cleared
    // busy.
    moveBack->startWith([this]() {
        setPump(false);
        // Back over the X and Y of the record stored in take().
        moveBack->in.msg = locate({Component::number(comp, "X"), Component::number(comp, "Y")});
    });
    // These run only when the move completes; a run cut short is closed through leftRunning()
    // instead.
    moveBack->summary([this]() {
        EditMsg::preview();
        EditMsg::reply({{QStringLiteral("compVisible"), QStringLiteral("true")}});
        closeBlock();
    });
}

bool EditFeed::take(const QVariantMap& msg)
{
    // Only an idle cycle is taken; a refused request changes neither chl nor comp.
    if (!msg.value(QStringLiteral("testFeed")).isValid() || assembly()->busyGet())
        return false;
    // The row as the components page shows it; one the model does not hold places nothing.
    const SqlModel* model = EditFileDB::model(QStringLiteral("UnionComponent"));
    // rowid must convert to an int and lie in 0..rowCount-1: with 5 rows, rowid 5 or "x" is
    // refused. chl is taken only as 1 or 2.
    bool isRow = false;
    const int row = msg.value(QStringLiteral("rowid")).toInt(&isRow);
    const int head = msg.value(QStringLiteral("chl")).toInt();
    if (!model || !isRow || row < 0 || row >= model->rowCount() || (head != 1 && head != 2)) {
        qCWarning(lcEdit).noquote() << QStringLiteral("EditFeed: refused: row %1 of %2 components, head %3")
                                           .arg(msg.value(QStringLiteral("rowid")).toString())
                                           .arg(model ? model->rowCount() : 0)
                                           .arg(msg.value(QStringLiteral("chl")).toString());
        return false;
    }
    const QSqlRecord record = model->record(row);
    // A non-empty result names what is no number; it is logged with the designator and shown in a
    // tips.
    const QString none = Component::targetFault(record);
    if (!none.isEmpty()) {
        // The cycle would refuse it, and the camera would then be sent to no number.
        qCWarning(lcEdit).noquote() << QStringLiteral("EditFeed: refused: %1 of %2 is no number")
                                           .arg(none, Component::text(record, "Designator"));
        EditMsg::tips(tr("%1 的 %2 不是有效数字, 无法移动!").arg(Component::label(record), none));
        // compVisible is answered even on refusal, as after a completed run.
        EditMsg::reply({{QStringLiteral("compVisible"), QStringLiteral("true")}});
        return false;
    }
    // Board setup for an edit placement: identity matrix, angle 0, and the edited job's thickness
    // in place of any run's.
    assembly()->affineSet(Identity);
    assembly()->affineAngleSet(0);
    assembly()->boardOutline.reset();   // a run's board is not the one being edited
    assembly()->pcbThinknessSet(EditEvent::editEventSolo->pcbThicknessGet());
    // Stored only after every check passes, so a refused request leaves the previous chl and comp.
    chl = head;
    comp = record;
    return true;
}

void EditFeed::start()
{
    // Video closed before the cycle moves; preview() reopens it after the move back.
    EditMsg::closeVideo();
    setPump(true);
    openBlock(tr("补料..."));
    // Only the chosen head gets the record; the other head's record is cleared with an empty
    // QSqlRecord.
    assembly()->comp1Set(chl == 1 ? comp : QSqlRecord());
    assembly()->comp2Set(chl == 2 ? comp : QSqlRecord());
    // Setting busy starts the cycle; the poll around this step then waits for it to clear.
    assembly()->busySet(true);
}

// Overrides the base cleanup. Busy is never cleared here, and the pump stays on while the cycle
// still runs.
void EditFeed::leftRunning()
{
    if (blockOpen())
        closeBlock();
    if (!pumpOn())
        return;
    // The cycle is already idle and nothing needs the vacuum, so the pump goes off now.
    if (!assembly()->busyGet()) {
        setPump(false);
        return;
    }
    // The cycle runs on and still holds parts by vacuum: the pump goes off once it is over.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(assembly(), &AssembleEvent::busyChanged, this, [this, once](bool busy) {
        if (busy)
            return;
        disconnect(*once);
        // A new run may have switched the pump on for itself in the meantime; the pump is then
        // left on.
        if (!running() && pumpOn())
            setPump(false);
    });
}

// ---------------------------------------------------------------------------------------------

EditPickingTest::EditPickingTest(QState* parent)
    : EditService(parent, "EditPickingTest"),
      headReset(new SecuritySync(this)),
      test(new Action(this, QString())),
      moveBack(new SecuritySync(this))
{
    *this << *wait ^ *headReset ^ *test ^ *moveBack ^ *wait;
    buildTest();
    onRequest([this](const QVariantMap& msg) { return take(msg); });
    // First step of a run: block dialog, pump on, the page told to clear ccdN, then the head reset
    // through InitHead.
    headReset->startWith([this]() {
        EditMsg::closeVideo();
        openBlock(tr("取料测试..."));
        setPump(true);
        EditMsg::reply({{key(), QStringLiteral("start")}, {QStringLiteral("opt"), QStringLiteral("clear")}});
        headReset->in.msg = {{QStringLiteral("srv"), QStringLiteral("InitHead")}};
    });
    moveBack->startWith([this]() {
        setPump(false);
        // Back to historyPos as the request gave it.
        moveBack->in.msg = locate(histroyPos);
    });
    moveBack->summary([this]() {
        EditMsg::preview();
        closeBlock();
    });
}

// feed holds Feed_1, Feed_2 and End; test holds feed, pick, ccd, dcam, dump, check and End, each
// entered on the previous one's end.
void EditPickingTest::buildTest()
{
    feed = new Action(test, QString());
    feed1 = new Feed_1(feed, CtrlFlow::Scene::Edit);
    feed2 = new Feed_2(feed, CtrlFlow::Scene::Edit);
    *feed << *feed1 ^ *feed2 ^ *new End(feed);
    pick = new Pick(test, CtrlFlow::Scene::Edit);
    ccd = new CcdAlign(test);
    dcam = new DcamAlign(test, CtrlFlow::Scene::Edit);
    dump = new Dump(test, CtrlFlow::Scene::Edit);
    check = new CheckSafe(test);
    *test << *feed ^ *pick ^ *ccd ^ *dcam ^ *dump ^ *check ^ *new End(test);
    wireMotions();
    wireAlignments();
}

void EditPickingTest::wireMotions()
{
    // Cancelling both feed steps skips feeding for a tray with the Camera method. skip is
    // recomputed on every run from the fields take() stored.
    feed->startWith([this]() {
        // A tray cell presents its part where the camera alignment expects it: nothing to feed.
        const bool skip = aligmentMethod == QLatin1String("Camera") && stack.contains(QLatin1String("Tray"));
        feed1->behavior.cancel = skip;
        feed2->behavior.cancel = skip;
    });
    feed1->startWith([this]() { feed1->in = {stack, pitch, movingSpeed, 0, 0}; });
    feed2->startWith([this]() { feed2->in = {stack, pitch, 1, peelspeed, torque, needleFix, needleBack}; });
    pick->startWith([this]() {
        // The holding height includes the part thickness: thickness 0.5 and holdingHeight 2 give
        // 2.5. pickHeight already includes the machine base from fill().
        pick->in = {chl, stack, pickOffset, pickVacuumTime, pickHeight, thickness + holdingHeight, pickSpeed, movingSpeed, accuracy};
    });
    pick->endWith([this]() {
        if (pick->out.refused)
            qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: the pick from %1 was refused").arg(stack);
    });
    // The dump passes pickHeight as its height, the same height the pick used.
    dump->startWith([this]() { dump->in = {chl, stack, movingSpeed, QStringLiteral("Dump"), pickHeight}; });
    dump->endWith([this]() {
        if (!dump->out.free)
            qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: head %1 is not free after the dump").arg(chl);
    });
    // check gets holdingHeight without the thickness, unlike pick and both alignments.
    check->startWith([this]() { check->in = {chl, scanHeight, scanRange, holdingHeight, length, width, deviation}; });
    check->endWith([this]() {
        if (!check->out.safe)
            qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: head %1 was not found empty after the dump").arg(chl);
    });
}

void EditPickingTest::wireAlignments()
{
    // ccd runs only for 3DSensor and dcam only for Camera, so at most one of them measures; for
    // any other method, both are cancelled.
    ccd->startWith([this]() {
        ccd->behavior.cancel = aligmentMethod != QLatin1String("3DSensor");
        ccd->in = {chl, scanHeight, scanRange, thickness + holdingHeight, accuracy, stackRotation, 0};
    });
    // No update for another method or a failed measurement, so the page keeps its cleared state.
    ccd->endWith([this]() {
        if (aligmentMethod != QLatin1String("3DSensor") || ccd->out.failed)
            return;
        const CcdAlign::View& v = ccd->view;
        // The state sent is CcdAlign::verdict of the material's length, width and deviation
        // against the measured sizes.
        update(CcdAlign::verdict(length, width, deviation, v.sizeH, v.sizeV), v.sizeH, v.sizeV, v.rotationDeviation,
               v.centerDeviation);
    });
    dcam->startWith([this]() {
        dcam->behavior.cancel = aligmentMethod != QLatin1String("Camera");
        // Camera at the shooting height base plus thickness, part held at holding height plus
        // thickness.
        dcam->in = {chl,   thickness + shootingHeight, thickness + holdingHeight, accuracy, movingSpeed, algorithm, stackRotation, 0,
                    length, width, deviation};
    });
    dcam->endWith([this]() {
        if (aligmentMethod != QLatin1String("Camera"))
            return;
        // Refused means nothing was measured, so no update is sent.
        if (dcam->out.refused) {
            qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: the platform camera was not reached, nothing measured");
            return;
        }
        const DcamAlign::View& v = dcam->view;
        update(v.state, v.sizeH, v.sizeV, v.rotationDeviation, v.centerDeviation);
    });
}

bool EditPickingTest::take(const QVariantMap& msg)
{
    if (!msg.value(QStringLiteral("pickingTest")).isValid())
        return false;
    // chl, the names, stack and historyPos are stored before the lookups, so they change even when
    // the request is refused below.
    chl = msg.value(QStringLiteral("chl")).toInt();
    name = msg.value(QStringLiteral("name")).toString();
    footprint = msg.value(QStringLiteral("footprint")).toString();
    stack = msg.value(QStringLiteral("stack")).toString();
    histroyPos = msg.value(QStringLiteral("historyPos")).toPointF();
    // The footprint must exist in the library.
    if (LibraryDB::query(QStringLiteral("SELECT * FROM [FootprintLib] WHERE [Name] = ?;"), {footprint}).isEmpty()) {
        EditMsg::tips(tr("没有该封装!请创建!"));
        return false;
    }
    // The material is matched on name, footprint and stack together; the first row found is used.
    const QVariantMap row = EditMsg::firstRow(EditFileDB::query(
        QStringLiteral("SELECT * FROM [UnionMateriel] WHERE [Name] = ? AND [Footprint] = ? AND [Stack] = ?;"), {name, footprint, stack}));
    if (row.isEmpty()) {
        EditMsg::tips(tr("没有符合物料!"));
        return false;
    }
    // The heights and offsets the test moves by: text that is no number is not taken as 0 (a blank is
    // 0, as the run reads these parameters).
    const QString none = DbValue::noNumbers(row, MovedBy, 0.0);
    if (!none.isEmpty()) {
        qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: refused: %1 of %2|%3 is no number")
                                           .arg(none, name, footprint);
        EditMsg::tips(tr("%1 的 %2 不是有效数字, 无法移动!").arg(name + QLatin1Char('|') + footprint, none));
        return false;
    }
    // Only a row that passed every check reaches fill().
    fill(row);
    return true;
}

void EditPickingTest::fill(const QVariantMap& row)
{
    // number() falls back to 0 when toNumber gives no value; integer() uses toInt, which also
    // gives 0 for text that is no integer.
    const auto number = [&row](const char* column) {
        return DbValue::toNumber(row.value(QLatin1String(column))).value_or(0);
    };
    const auto integer = [&row](const char* column) { return row.value(QLatin1String(column)).toInt(); };
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo.get();
    pitch = integer("Pitch");
    pickOffset = QPointF(number("PickOffsetX"), number("PickOffsetY"));
    // Pick height is the machine base plus the material's offset: base 10 and PickHeight 1.5 give
    // 11.5.
    pickHeight = db->pickHeightBaseGet() + number("PickHeight");
    movingSpeed = integer("MovingSpeed");
    accuracy = row.value(QStringLiteral("Accuracy")).toString();
    pickVacuumTime = number("PickVacuumTime");
    pickSpeed = integer("PickSpeed");
    holdingHeight = number("HoldingHeight");
    stackRotation = number("StackRotation");
    length = number("Length");
    width = number("Width");
    thickness = number("Thickness");
    deviation = number("Deviation");
    peelspeed = integer("PeelSpeed");
    torque = integer("PeelForce");
    needleFix = number("NeedleFix");
    needleBack = number("NeedleBack");
    aligmentMethod = row.value(QStringLiteral("AligmentMethod")).toString();
    // The algorithm comes from the Camera column, while aligmentMethod chooses which alignment
    // step runs.
    algorithm = row.value(QStringLiteral("Camera")).toString();
    shootingHeight = db->shootingHeightBaseGet();
    // Scan parameters are read from the 3DSensor string together with the thickness.
    const ScanParam scan = ScanParam::read(row.value(QStringLiteral("3DSensor")).toString(), thickness);
    scanHeight = scan.scanHeight;
    // No range: the sensor steps refuse the scan rather than sweep an undetermined one.
    scanRange = scan.ok() ? scan.scanRange : 0;
    if (!scan.ok())
        qCWarning(lcEdit).noquote() << QStringLiteral("EditPickingTest: %1 gives no scan: %2").arg(name, scan.fault);
}

// Page key per head: 2 gives ccd2, and any other chl gives ccd1.
QString EditPickingTest::key() const { return chl == 2 ? QStringLiteral("ccd2") : QStringLiteral("ccd1"); }

// Sizes and centre deviations go to the page multiplied by 100, and rotation is sent as measured:
// sizeH 0.25 is sent as 25.
void EditPickingTest::update(const QString& state, double sizeH, double sizeV, double rotation, QPointF center)
{
    EditMsg::reply({{key(), QStringLiteral("start")},
                    {QStringLiteral("opt"), QStringLiteral("update")},
                    {QStringLiteral("data"),
                     QVariantMap{{QStringLiteral("state"), state},
                                 {QStringLiteral("sizeH"), 100 * sizeH},
                                 {QStringLiteral("sizeV"), 100 * sizeV},
                                 {QStringLiteral("rotation"), rotation},
                                 {QStringLiteral("centerDeviationX"), 100 * center.x()},
                                 {QStringLiteral("centerDeviationY"), 100 * center.y()}}}});
}
