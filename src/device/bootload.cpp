/*
 * Builds the node-configuration steps as small state machines of Action children. Each request
 * that expects an answer goes through one Executing set up by bootExchange: the request frame is
 * built when the exchange starts, and the first reply goes to a step-specific reader.
 * QueryFirmware is the building block of SearchNad, SwitchMode and CheckNodeExist. ProgramApp
 * chains SwitchMode to the bootloader, EraseApp, then SpecifyBuf, TransferBuf and VerifyBuf once
 * per block, then SwitchMode back to the application. A parent fills a child's `in` in the child's
 * startWith and reads its `out` in the child's summary, so `in` holds the right values only once
 * the child has started.
 */
#include "bootload.h"

#include "exchange.h"
#include "logcategories.h"

#include <canmsg.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace {

const QString Bootloader = QStringLiteral("Bootloader");
const QString App = QStringLiteral("App");
const QString Error = QStringLiteral("Error");

// The modules by name and address; "Ext" is listed by a search but never asked for by name.
struct Module {
    const char* name;
    quint8 nad;
    // Only entries with checkable set can be found by name in CheckNodeExist, while ListNodes
    // matches every entry by address, Ext included.
    bool checkable;
};
constexpr Module modules[] = {
    {"Head", NadHead, true}, {"Driverxy", NadDriverxy, true}, {"PeelR", NadPeelR, true},
    {"PeelL", NadPeelL, true}, {"Ext", NadExt, false},
};

// Log lines of the reply codes, per step.
struct CodeText {
    int code;
    const char* text;
};
const CodeText eraseTexts[] = {
    {1, "EraseApp: 固件擦除出错!"},
    {2, "EraseApp: 当前模式为APP,无法擦除固件!"},
};
const CodeText specifyTexts[] = {
    {3, "SpecifyAddr: 超出正常的设置范围!"},
    {4, "SpecifyAddr: 当前模式不能写入固件!"},
};
const CodeText verifyTexts[] = {
    {4, "VerifyBuf: 当前模式不能写入固件数据!"},
    {5, "VerifyBuf: 数据写入程序存储器出错!"},
    {6, "VerifyBuf: 数据长度超出了程序存储器范围!"},
    {7, "VerifyBuf: 数据传输CRC校验出错!"},
    {8, "VerifyBuf: 数据写入芯片CRC校验出错!"},
};
// Returns the table text for the code, or `otherwise` when the table has no entry for it; for
// example, code 9 in verifyTexts gives the fallback line.
template<size_t N> QString codeText(const CodeText (&table)[N], int code, const char* otherwise)
{
    auto it = std::find_if(std::begin(table), std::end(table), [code](const CodeText& c) { return c.code == code; });
    return QString::fromUtf8(it == std::end(table) ? otherwise : it->text);
}

void logFailure(const QString& line) { qCWarning(lcDevice).noquote() << line; }

// Success of a PROG request: the reply begins nad, 06, F4, 00.
bool accepted(const quint8* rsp, quint8 nad) { return Boot::isProgReply(rsp, nad) && rsp[3] == 0; }

// One node-configuration request and its first fresh reply: `frame` builds the request on the
// exchange's start, `onReply` reads the reply, and the exchange ends there. When no fresh reply comes
// within the exchange's limit it ends too (the request is not written a second time).
void bootExchange(Executing* x, std::function<BootFrame()> frame, std::function<void(const quint8*)> onReply)
{
    // The frame is built on each start, not at setup, so it uses the address and values that the
    // parent filled in just before.
    x->startWith([x, frame]() {
        x->in.fidCmd = BootCmd;
        x->in.fidRsp = BootCmdRsp;
        const BootFrame f = frame();
        std::copy(f.begin(), f.end(), x->in.cmdData);
    });
    x->checkBusyWith([x, onReply](Action* rsp) {
        // onReply gets the raw reply bytes; deciding whether they answer this request is left to
        // it, as QueryFirmware and accepted do.
        onReply(x->out.rspData);
        emit rsp->abort();
    });
    // Without a reply the exchange ends the same way it does after one, so the step's out keeps
    // the values its start set, such as type Error or ok false.
    x->timeoutWith([x]() { emit x->end(); });
}

void setFrame(SentMsg* s, const BootFrame& f)
{
    // Only the function id and the eight data bytes are set, for steps that send a frame without
    // reading a reply.
    s->in.fid = BootCmd;
    std::copy(f.begin(), f.end(), s->in.data);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QueryFirmware::QueryFirmware(QState* parent)
    : Action(parent, QStringLiteral("QueryFirmware")), query(new Executing(this, QString()))
{
    debug(0);
    *this << *query ^ *new End(this);
    // Reset on every start, so a silent or wrongly answering node reports Error rather than the
    // previous address's result.
    query->startWith([this]() {
        out.type = Error;
        out.version.clear();
    });
    bootExchange(query, [this]() { return Boot::request(BootReq_QUERY, in.nad); }, [this](const quint8* rsp) {
        // A reply counts only if it is a single frame from the asked address carrying the query's
        // response service id; anything else leaves type at Error.
        if (rsp[0] != in.nad || rsp[1] != BootPci_SINGLE || rsp[2] != BootSid_QUERY + BootRsid_OFFSET)
            return;
        if (rsp[3] != BootMode_BOOTLOADER && rsp[3] != BootMode_APP)
            return;
        // Only the two known mode bytes get this far, so type is always App, Bootloader or Error.
        out.type = rsp[3] == BootMode_APP ? App : Bootloader;
        out.version = Boot::versionText(rsp);
    });
}

SearchNad::SearchNad(QState* parent)
    : Action(parent, QStringLiteral("SearchNad")), query(new QueryFirmware(this))
{
    debug(0);
    auto* done = new End(this);
    // The query repeats on its end, address after address; only its abort ends the search.
    *this << *query;
    // Each end of the query starts it again with the next address; only its abort leads to done.
    query->next(query, query, &Action::end);
    query->next(done, query, &Action::abort);
    bind([this]() {
        out.list.clear();
        nad = 1;
    });
    query->startWith([this]() { query->in.nad = nad; });
    query->summary([this]() {
        if (query->out.type != Error)
            out.list.append({{"nad", int(nad)}, {"type", query->out.type}, {"version", query->out.version}});
        // The post-increment compares the address just asked, so the search stops after 126 has
        // been asked: addresses 1 to 126 are each asked once, and nad is left at 127.
        if (nad++ == 126)
            emit query->abort();
    });
}

SwitchMode::SwitchMode(QState* parent)
    : Action(parent, QStringLiteral("SwitchMode")), confirm(new QueryFirmware(this)),
      enterMode(new SentMsg(this, QString())), check(new QueryFirmware(this))
{
    debug(0);
    auto* wait = new Delay(150, this, QString());
    *this << *confirm ^ *enterMode ^ *wait ^ *check ^ *new End(this);
    confirm->next(new End(this), confirm, &Action::abort);
    confirm->startWith([this]() { confirm->in.nad = in.nad; });
    confirm->summary([this]() {
        // If the node is already in the wanted mode, or gives no answer at all, no switch is sent;
        // ok is true only in the first case.
        if (confirm->out.type == Error || confirm->out.type == in.mode) {
            out.ok = confirm->out.type != Error;
            emit confirm->abort();
        }
    });
    enterMode->startWith([this]() {
        // Any mode other than App, a misspelled one included, sends the request to enter the
        // bootloader.
        setFrame(enterMode, Boot::request(in.mode == App ? BootReq_TO_APP : BootReq_TO_BOOT, in.nad));
    });
    check->startWith([this]() { check->in.nad = in.nad; });
    // The switch request itself gets no reply; ok depends only on the node answering in the wanted
    // mode after the pause.
    check->summary([this]() { out.ok = check->out.type != Error && check->out.type == in.mode; });
}

EraseApp::EraseApp(QState* parent) : Action(parent, QStringLiteral("EraseApp")), erase(new Executing(this, QString()))
{
    debug(0);
    *this << *erase ^ *new End(this);
    erase->startWith([this]() {
        out.ok = false;
        // Erasing gets a much longer reply wait (3000) than verify (50).
        erase->behavior.rspTimeMax = 3000;
    });
    bootExchange(erase, [this]() { return Boot::erase(in.nad, in.size); }, [this](const quint8* rsp) {
        out.ok = accepted(rsp, in.nad);
        // A reply that is not a PROG reply at all gets the fallback line without its code byte
        // being looked up.
        if (!out.ok)
            logFailure(Boot::isProgReply(rsp, in.nad) ? codeText(eraseTexts, rsp[3], "EraseApp: WTF!")
                                                       : QStringLiteral("EraseApp: WTF!"));
    });
}

SpecifyBuf::SpecifyBuf(QState* parent)
    : Action(parent, QStringLiteral("SpecifyBuf")), specify(new Executing(this, QString()))
{
    debug(0);
    *this << *specify ^ *new End(this);
    specify->startWith([this]() {
        out.ok = false;
        out.bufLen = 0;
    });
    bootExchange(specify, [this]() { return Boot::specify(in.nad, in.addr); }, [this](const quint8* rsp) {
        out.ok = accepted(rsp, in.nad);
        // The block length the node takes at this address is read from reply bytes 4 and 5; on
        // failure it stays 0.
        if (out.ok)
            out.bufLen = bootGetU16(&rsp[4]);
        else
            logFailure(codeText(specifyTexts, rsp[3], "SpecifyAddr: WTF!"));
    });
}

TransferBuf::TransferBuf(QState* parent)
    : Action(parent, QStringLiteral("TransferBuf")), head(new SentMsg(this, QString())),
      body(new SentMsg(this, QString()))
{
    debug(0);
    auto* done = new End(this);
    // Consecutive frames follow one another on the body's end; its abort ends the block.
    *this << *head ^ *body;
    head->next(done, head, &Action::abort);
    body->next(body, body, &Action::end);
    body->next(done, body, &Action::abort);
    head->startWith([this]() {
        // Up to four bytes fit a single frame. Five or more need a first frame carrying bytes 0 to
        // 2, so consecutive frames start at byte 3 with sequence number 1.
        if (in.buf.size() <= Boot::SingleMax) {
            setFrame(head, Boot::transferSingle(in.nad, in.buf));
        } else {
            setFrame(head, Boot::transferFirst(in.nad, in.buf));
            pt = 3;
            packCnt = 1;
        }
    });
    head->summary([this]() {
        // A single frame leaves nothing more to send, so the block ends without running body.
        if (in.buf.size() <= Boot::SingleMax)
            emit head->abort();
    });
    body->startWith([this]() {
        // Trace for a 20-byte block: consecutive frames 1, 2 and 3 carry bytes 3–8, 9–14 and 15–20
        // (the last padded with FF); pt goes 9, 15, 21, and the block ends once pt reaches 20.
        setFrame(body, Boot::transferNext(in.nad, in.buf, pt, packCnt));
        pt += 6;
        // Sequence numbers run 1 to 15, then wrap to 0 on the 16th consecutive frame.
        packCnt = (packCnt + 1) % 16;
    });
    body->summary([this]() {
        if (pt >= in.buf.size())
            emit body->abort();
    });
}

VerifyBuf::VerifyBuf(QState* parent)
    : Action(parent, QStringLiteral("VerifyBuf")), verify(new Executing(this, QString()))
{
    debug(0);
    *this << *verify ^ *new End(this);
    verify->startWith([this]() {
        out.ok = false;
        verify->behavior.rspTimeMax = 50;
    });
    bootExchange(verify, [this]() { return Boot::verify(in.nad, in.crc); }, [this](const quint8* rsp) {
        out.ok = accepted(rsp, in.nad);
        if (!out.ok)
            logFailure(codeText(verifyTexts, rsp[3], "VerifyBuf: WTF!"));
    });
}

ProgramApp::ProgramApp(QState* parent)
    : Action(parent, QStringLiteral("ProgramApp")), chkFile(new Action(this, QString())),
      enterBoot(new SwitchMode(this)), erase(new EraseApp(this)), specify(new SpecifyBuf(this)),
      transfer(new TransferBuf(this)), verify(new VerifyBuf(this)), enterApp(new SwitchMode(this))
{
    debug(0);
    *this << *chkFile ^ *enterBoot ^ *erase ^ *specify ^ *transfer ^ *verify ^ *enterApp ^ *new End(this);
    auto* failed = new End(this);
    // Each listed stage can fail through `fail`, which aborts it into `failed` and skips the rest
    // of the chain.
    for (Action* stage : std::initializer_list<Action*>{chkFile, enterBoot, erase, specify, verify})
        stage->next(failed, stage, &Action::abort);
    // When a verified block is not the last, loop goes back to specify with addr already advanced,
    // so each block repeats specify, transfer and verify.
    verify->next(specify, verify, &Action::loop);

    // A stage that failed ends the update; the node stays where it is.
    auto fail = [this](Action* stage, const QString& why = QString()) {
        if (!why.isEmpty())
            logFailure(why);
        out.ok = false;
        emit stage->abort();
    };

    // The write offset starts again at 0 on every run.
    bind([this]() { addr = 0; });
    chkFile->bind([this, fail]() {
        QFile f(in.file);
        if (!f.open(QIODevice::ReadOnly))
            return fail(chkFile, QStringLiteral("ProgramApp: file not exist!"));
        bin = f.readAll();
        // Nothing to write: an empty image would erase the application and leave no progress to tell.
        if (bin.isEmpty())
            return fail(chkFile, QStringLiteral("ProgramApp: file is empty!"));
        emit chkFile->end();
    });
    enterBoot->startWith([this]() {
        enterBoot->in.nad = in.nad;
        enterBoot->in.mode = Bootloader;
    });
    enterBoot->summary([this, fail]() {
        if (!enterBoot->out.ok)
            fail(enterBoot);
    });
    erase->startWith([this]() {
        erase->in.nad = in.nad;
        // The node is asked to erase exactly the image's size.
        erase->in.size = quint32(bin.size());
    });
    erase->summary([this, fail]() {
        if (!erase->out.ok)
            fail(erase);
    });
    specify->startWith([this]() {
        specify->in.nad = in.nad;
        specify->in.addr = addr;
    });
    specify->summary([this, fail]() {
        if (!specify->out.ok)
            fail(specify);
        else if (specify->out.bufLen == 0)  // an empty block would never get the update any further
            fail(specify, QStringLiteral("ProgramApp: block length 0!"));
    });
    transfer->startWith([this]() {
        transfer->in.nad = in.nad;
        // The first frame's 12-bit length bounds a block, whatever length the node names.
        const int len = std::min<int>(specify->out.bufLen, Boot::MaxBlock);
        // mid gives fewer bytes for the last block, and addr advances by what was actually taken,
        // so it ends exactly at bin.size(). Example: a 10000-byte image with bufLen 4096 gives
        // blocks of 4093, 4093 and 1814 bytes.
        transfer->in.buf = bin.mid(int(addr), len);
        addr += quint32(transfer->in.buf.size());
    });
    verify->startWith([this]() {
        verify->in.nad = in.nad;
        // The CRC covers exactly the block just transferred.
        verify->in.crc = crc16(transfer->in.buf);
    });
    verify->summary([this, fail]() {
        if (!verify->out.ok)
            return fail(verify);
        // Percent of the image written, computed in 64 bits so that large images cannot overflow
        // the product; the example above reports 40, 81 and 100.
        emit progressRate(int(qint64(addr) * 100 / bin.size()));
        if (addr < quint32(bin.size()))
            emit verify->loop();
        else
            out.ok = true;
    });
    enterApp->startWith([this]() {
        enterApp->in.nad = in.nad;
        enterApp->in.mode = App;
    });
    // Success needs the node to answer in App mode after the switch back; this replaces the true
    // that was set after the last block.
    enterApp->summary([this]() { out.ok = enterApp->out.ok; });
}

CheckNodeExist::CheckNodeExist(QState* parent)
    : Action(parent, QStringLiteral("CheckNodeExist")), check(new Action(this, QString())),
      query(new QueryFirmware(this))
{
    debug(0);
    *this << *check ^ *query ^ *new End(this);
    check->next(new End(this), check, &Action::abort);
    check->bind([this]() {
        // Bridge skips the query and is reported present.
        if (in.node == QLatin1String("Bridge")) {
            out.exist = true;
            emit check->abort();
            return;
        }
        const auto* m = std::find_if(std::begin(modules), std::end(modules),
                                     [this](const Module& m) { return m.checkable && in.node == QLatin1String(m.name); });
        if (m == std::end(modules)) {
            out.exist = false;
            emit check->abort();
            return;
        }
        // The address is handed over here, before check ends and query starts.
        query->in.nad = m->nad;
        emit check->end();
    });
    // Any proper answer, from the bootloader or the application, counts as present.
    query->summary([this]() { out.exist = query->out.type != Error; });
}

ListNodes::ListNodes(QState* parent) : Action(parent, QStringLiteral("ListNodes")), search(new SearchNad(this))
{
    debug(0);
    *this << *search ^ *new End(this);
    search->summary([this]() {
        for (const QVariantMap& found : search->out.list) {
            const int nad = found.value("nad").toInt();
            const auto* m = std::find_if(std::begin(modules), std::end(modules),
                                         [nad](const Module& m) { return m.nad == nad; });
            if (m != std::end(modules))
                out.list.append({{"name", QString::fromLatin1(m->name)},
                                 {"type", found.value("type")},
                                 {"version", found.value("version")}});
        }
    });
}
