#include "exchange.h"

#include "logcategories.h"

#include <cstring>
#include <utility>

namespace {
constexpr int SentPendingReads = 11;
constexpr int SentPendingPause = 1;

void request(Socket* socket, quint32 fid, quint32 opt, const quint8* data = nullptr)
{
    socket->in.fid = fid;
    socket->in.opt = opt;
    if (data)
        std::memcpy(socket->in.data, data, sizeof socket->in.data);
    else
        std::memset(socket->in.data, 0, sizeof socket->in.data);
}
}

Poll::Poll(QObject* parent) : QObject(parent)
{
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a poll period lasts its full time, as a Delay does.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this]() {
        const std::function<void()> then = std::move(next);
        next = nullptr;
        emit ended();
        then();
    });
}

void Poll::start(int msec, std::function<void()> then)
{
    stop();
    next = std::move(then);
    emit began();
    timer.start(msec);
}

void Poll::stop()
{
    if (!next)
        return;
    next = nullptr;
    timer.stop();
    emit ended();
}

ExchangeStep::ExchangeStep(QState* parent, const QString& name)
    : Action(parent, name),
      call(new BusCall(this)),
      poll(new Poll(this)),
      finisher(new StepTransition(this, nullptr))
{
    // Connected after Action's own handler: the work begins once start and callBindng have run.
    connect(this, &QState::activeChanged, this, [this](bool active) {
        halt();
        if (!active)
            return;
        // A machine that stops leaves its steps active without exiting them, and its timers would
        // run on: the request and the poll period stop with it, as its transitions do.
        if (!stopWatched && machine()) {
            stopWatched = true;
            connect(machine(), &QStateMachine::stopped, this, &ExchangeStep::halt);
        }
        begin();
    });
    connect(this, &QState::exited, this, &ExchangeStep::halt);
    connect(finisher, &QAbstractTransition::triggered, this, [this]() {
        if (finishing != runs)
            return;
        finishing = 0;
        emit sumUp(this);
        emit end();
    });
}

void ExchangeStep::halt()
{
    ++runs;
    finishing = 0;
    call->cancel();
    poll->stop();
}

bool ExchangeStep::current(quint64 run) const
{
    return run == runs && active() && machine() && machine()->isRunning();
}

void ExchangeStep::finish()
{
    finishing = runs;
    finisher->fire();
}

ReadMsg::ReadMsg(QState* parent, const QString& name) : ExchangeStep(parent, name) {}

void ReadMsg::begin()
{
    call->run(in.fid, MSG_R, nullptr, [this]() {
        std::memcpy(out.data, call->out.data, sizeof out.data);
        finish();
    });
}

MsgFlag::MsgFlag(QState* parent, const QString& name) : ExchangeStep(parent, name) {}

void MsgFlag::begin()
{
    call->run(in.fid, FLG_R, nullptr, [this]() {
        out.flag = call->out.flag;
        finish();
    });
}

// The write of a frame and the reads of its flag word, for SentMsg and for the command exchange. It
// reads the owner's frame at every write and tells the owner what came of it; at TxError and Timeout
// the owner answers whether to write again (no, when its handlers left the step).
class SentMsg::Sending
{
public:
    enum class Outcome { Sent, Failed, TxError, Timeout, Withheld };
    using Report = std::function<bool(Outcome)>;

    // Every write waits for `clearance` when one is given (see Executing).
    Sending(BusCall* call, Poll* poll, int& timeoutCnt, const quint32& fid, const quint8 (&data)[8],
            const bool& once, Report report, const std::function<bool()>* clearance = nullptr)
        : call(call),
          poll(poll),
          timeoutCnt(timeoutCnt),
          fid(fid),
          data(data),
          once(once),
          report(std::move(report)),
          clearance(clearance)
    {}

    quint16 flag = 0;

    void write()
    {
        timeoutCnt = 0;
        leftOn = 0;
        call->run(
            fid, MSG_W, data, [this]() { readFlag(); },
            [this]() {
                if (once)
                    return fail(QStringLiteral("reply lost"));
                leftOn = Socket::opened;
                readFlag();
            },
            clearance ? *clearance : nullptr, [this]() { report(Outcome::Withheld); });
    }

private:
    void readFlag()
    {
        call->run(fid, FLG_R, nullptr, [this]() { checkFlag(call->out.flag); });
    }

    void checkFlag(quint16 read)
    {
        lastFlag = read;
        if (leftOn && leftOn != Socket::opened) {
            // The connection the write left on was lost before the bridge answered: the frame may
            // never have reached it, and the flag word of the new connection cannot tell.
            qCWarning(lcSocket).noquote()
                << QStringLiteral("SentMsg: connection lost after the write, written again: fid[%1] data:")
                       .arg(fid)
                << frameBytes(data);
            write();
        } else if (read & TX_ERR) {
            qCWarning(lcSocket).noquote()
                << QStringLiteral("SentMsg: Tx fail！ fid[%1] flag[%2] data:").arg(fid).arg(read)
                << frameBytes(data);
            flag = read;
            if (once)
                fail(QStringLiteral("TX_ERR"));
            else if (report(Outcome::TxError))
                write();
        } else if (read & UPDATA) {
            poll->start(SentPendingPause, [this]() { pendingOver(); });
        } else {
            flag = read;
            report(Outcome::Sent);
        }
    }

    void pendingOver()
    {
        if (++timeoutCnt < SentPendingReads)
            return readFlag();
        qCWarning(lcSocket).noquote()
            << QStringLiteral("SentMsg: timeout！ fid[%1] flag[%2] data:").arg(fid).arg(lastFlag)
            << frameBytes(data);
        if (once)
            fail(QStringLiteral("still pending"));
        else if (report(Outcome::Timeout))
            write();
    }

    void fail(const QString& why)
    {
        qCWarning(lcSocket).noquote()
            << QStringLiteral("SentMsg: %1, not written again: fid[%2] data:").arg(why).arg(fid)
            << frameBytes(data);
        report(Outcome::Failed);
    }

    BusCall* call;
    Poll* poll;
    int& timeoutCnt;
    const quint32& fid;
    const quint8 (&data)[8];
    const bool& once;
    Report report;
    const std::function<bool()>* clearance;
    quint16 lastFlag = 0;
    quint64 leftOn = 0; // the connection a write without its reply left on (0: it was answered)
};

SentMsg::SentMsg(QState* parent, const QString& name) : ExchangeStep(parent, name)
{
    using Outcome = Sending::Outcome;
    sending = std::make_unique<Sending>(call, poll, timeoutCnt, in.fid, in.data, behavior.once,
                                        [this](Outcome outcome) {
                                            switch (outcome) {
                                            case Outcome::Sent:
                                                out.flag = sending->flag;
                                                finish();
                                                return false;
                                            case Outcome::Failed:
                                            case Outcome::Withheld: giveUp(); return false;
                                            case Outcome::TxError: return emitAndStay(&SentMsg::txError);
                                            case Outcome::Timeout: return emitAndStay(&Action::timeout);
                                            }
                                            return false;
                                        });
    bind([this]() { out.failed = false; });
}

// A signal's handlers may leave the step: the sending goes on only if they did not.
bool SentMsg::emitAndStay(void (SentMsg::*signal)())
{
    const quint64 run = runs;
    emit(this->*signal)();
    return current(run);
}

void SentMsg::giveUp()
{
    out.failed = true;
    emit failed();
    finish();
}

SentMsg::~SentMsg() = default;

void SentMsg::begin() { sending->write(); }

WaitUpdFlag::WaitUpdFlag(QState* parent, const QString& name) : ExchangeStep(parent, name)
{
    bind([this]() { timeCnt = 0; });
}

void WaitUpdFlag::begin() { check(); }

void WaitUpdFlag::check()
{
    call->run(in.fid, FLG_R, nullptr, [this]() {
        if (call->out.flag & UPDATA)
            return finish();
        const quint64 run = runs;
        if (behavior.timeMax > 0) {
            timeCnt += behavior.cycle;
            if (timeCnt > behavior.timeMax)
                emit timeout();
        }
        if (current(run))
            poll->start(behavior.cycle, [this]() { check(); });
    });
}

Executing::Executing(QState* parent, const QString& name)
    : ExchangeStep(parent, name),
      reader(new Action(static_cast<QState*>(nullptr), QString()))
{
    // The command's own sending reports only its failure and writes again at TxError and timeout;
    // the rest stays inside the exchange.
    using Outcome = SentMsg::Sending::Outcome;
    sending = std::make_unique<SentMsg::Sending>(
        call, poll, sentPending, in.fidCmd, in.cmdData, behavior.once,
        [this](Outcome outcome) {
            if (outcome == Outcome::Sent) {
                waitCnt = 0;
                awaitResponse();
            } else if (outcome == Outcome::Failed) {
                giveUp();
            } else if (outcome == Outcome::Withheld) {
                giveUp(true);
            }
            return true;
        },
        &behavior.clearance);
    connect(reader.get(), &Action::abort, this, [this]() { readerAborted = true; });
    bind([this]() {
        out.failed = false;
        out.withheld = false;
    });
}

Executing::~Executing() = default;

void Executing::begin()
{
    timeCnt = 0;
    atOnce = false;
    call->run(in.fidRsp, MSG_R, nullptr, [this]() { send(); });
}

void Executing::send() { sending->write(); }

// The response id's flag word every millisecond until it shows a fresh frame.
void Executing::awaitResponse()
{
    call->run(in.fidRsp, FLG_R, nullptr, [this]() {
        if (call->out.flag & UPDATA)
            return readResponse();
        if (behavior.rspTimeMax > 0 && ++waitCnt > behavior.rspTimeMax)
            return noResponse();
        poll->start(1, [this]() { awaitResponse(); });
    });
}

void Executing::noResponse()
{
    const quint64 run = runs;
    emit timeout();
    if (!behavior.once) {
        if (current(run))
            send();
        return;
    }
    qCWarning(lcSocket).noquote() << QStringLiteral(
                                         "Executing: no response to fid[%1] data: %2, not written again")
                                         .arg(in.fidCmd)
                                         .arg(frameBytes(in.cmdData));
    giveUp();
}

void Executing::giveUp(bool withheld)
{
    (withheld ? out.withheld : out.failed) = true;
    emit failed();
    finish();
}

void Executing::readResponse()
{
    call->run(in.fidRsp, MSG_R, nullptr, [this]() {
        std::memcpy(out.rspData, call->out.data, sizeof out.rspData);
        const quint64 run = runs;
        const bool asked = std::exchange(atOnce, false);
        readerAborted = false;
        emit checkBusy(reader.get());
        // A read asked for at once belongs to the poll before it: no time passed, nothing to warn of.
        if (!asked && behavior.actionTimeMax > 0 && behavior.actionTimeMax < timeCnt)
            emit timeout();
        if (!current(run))
            return;
        if (readerAborted)
            return finish();
        if (atOnce)
            return readResponse();
        timeCnt += behavior.cycle;
        poll->start(behavior.cycle, [this]() { readResponse(); });
    });
}
TestSocket::TestSocket(QState* parent, const QString& name) : Action(QState::ParallelStates, parent, name)
{
    auto* branch = new Action(this, QString());
    write = new Socket(branch, QString());
    delay = new Delay(1, branch, QString());
    *branch << *write ^ *delay ^ *write;
    write->next(delay, write, &Socket::unanswered);

    DriverxyCmd_MSG frame{};
    frame.id = DriverxyCmd_HIGH_MODE;
    frame.spd = 100;
    frame.locationX = 1000;
    frame.locationY = 1000;
    write->startWith([this, frame]() { request(write, DriverxyCmd, MSG_W, frame.buf); });
}
