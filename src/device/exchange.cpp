#include "exchange.h"

#include "logcategories.h"

#include <cstring>

namespace {
constexpr int SentPendingReads = 11;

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

ReadMsg::ReadMsg(QState* parent, const QString& name) : Action(parent, name), read(new Socket(this, QString()))
{
    *this << *read ^ *new End(this);
    read->startWith([this]() { request(read, in.fid, MSG_R); });
    read->summary([this]() { std::memcpy(out.data, read->out.data, sizeof out.data); });
}

MsgFlag::MsgFlag(QState* parent, const QString& name)
    : Action(parent, name), readFlag(new Socket(this, QString()))
{
    *this << *readFlag ^ *new End(this);
    readFlag->startWith([this]() { request(readFlag, in.fid, FLG_R); });
    readFlag->summary([this]() { out.flag = readFlag->out.flag; });
}

SentMsg::SentMsg(QState* parent, const QString& name)
    : Action(parent, name),
      sent(new Socket(this, QString())),
      chkFlag(new Socket(this, QString())),
      delay(new Delay(1, this, QString()))
{
    End* done = new End(this);
    *this << *sent ^ *chkFlag ^ *done;
    chkFlag->next(sent, this, &SentMsg::txError);
    chkFlag->next(delay, chkFlag, &Action::loop);
    delay->next(chkFlag, delay, &Action::end);
    delay->next(sent, this, &Action::timeout);
    sent->next(chkFlag, this, &SentMsg::writeTaken);
    for (Action* step :
         {static_cast<Action*>(sent), static_cast<Action*>(chkFlag), static_cast<Action*>(delay)})
        step->next(done, this, &SentMsg::givenUp);

    bind([this]() { out.failed = false; });
    sent->startWith([this]() {
        timeoutCnt = 0;
        request(sent, in.fid, MSG_W, in.data);
    });
    connect(sent, &Socket::unanswered, this, [this]() {
        if (behavior.once)
            fail(QStringLiteral("reply lost"));
        else
            emit writeTaken();
    });
    chkFlag->startWith([this]() { request(chkFlag, in.fid, FLG_R); });
    chkFlag->summary([this]() {
        const quint16 flag = chkFlag->out.flag;
        if (flag & TX_ERR) {
            qCWarning(lcSocket).noquote()
                << QStringLiteral("SentMsg: Tx fail！ fid[%1] flag[%2] data:").arg(in.fid).arg(flag)
                << frameBytes(in.data);
            out.flag = flag;
            if (behavior.once)
                fail(QStringLiteral("TX_ERR"));
            else
                emit txError();
        } else if (flag & UPDATA) {
            emit chkFlag->loop();
        } else {
            out.flag = flag;
        }
    });
    delay->summary([this]() {
        if (++timeoutCnt < SentPendingReads)
            return;
        qCWarning(lcSocket).noquote()
            << QStringLiteral("SentMsg: timeout！ fid[%1] flag[%2] data:").arg(in.fid).arg(chkFlag->out.flag)
            << frameBytes(in.data);
        if (behavior.once)
            fail(QStringLiteral("still pending"));
        else
            emit timeout();
    });
}

void SentMsg::fail(const QString& why)
{
    qCWarning(lcSocket).noquote()
        << QStringLiteral("SentMsg: %1, not written again: fid[%2] data:").arg(why).arg(in.fid)
        << frameBytes(in.data);
    out.failed = true;
    emit failed();
    emit givenUp();
}

WaitUpdFlag::WaitUpdFlag(QState* parent, const QString& name)
    : Action(parent, name), chkFlag(new Socket(this, QString())), delay(new Delay(this, QString()))
{
    *this << *chkFlag ^ *new End(this);
    chkFlag->next(delay, chkFlag, &Action::loop);
    delay->next(chkFlag, delay, &Action::end);

    bind([this]() { timeCnt = 0; });
    chkFlag->startWith([this]() { request(chkFlag, in.fid, FLG_R); });
    chkFlag->summary([this]() {
        if (!(chkFlag->out.flag & UPDATA))
            emit chkFlag->loop();
    });
    delay->startWith([this]() {
        delay->setTime(behavior.cycle);
        if (behavior.timeMax > 0) {
            timeCnt += behavior.cycle;
            if (timeCnt > behavior.timeMax)
                emit timeout();
        }
    });
}

Executing::Executing(QState* parent, const QString& name)
    : Action(parent, name),
      clearUpd(new ReadMsg(this, QString())),
      sent(new SentMsg(this, QString())),
      wait(new WaitUpdFlag(this, QString())),
      chkRsp(new ReadMsg(this, QString())),
      delay(new Delay(this, QString()))
{
    wait->behavior.cycle = 1;
    End* done = new End(this);
    *this << *clearUpd ^ *sent ^ *wait ^ *chkRsp ^ *delay ^ *chkRsp;
    wait->next(sent, wait, &Action::loop);
    chkRsp->next(done, chkRsp, &Action::abort);
    sent->next(done, sent, &SentMsg::failed);
    wait->next(done, this, &Executing::failed);

    bind([this]() { out.failed = false; });
    connect(sent, &SentMsg::failed, this, [this]() {
        out.failed = true;
        emit failed();
    });

    clearUpd->startWith([this]() {
        timeCnt = 0;
        clearUpd->in.fid = in.fidRsp;
    });
    sent->startWith([this]() {
        sent->in.fid = in.fidCmd;
        std::memcpy(sent->in.data, in.cmdData, sizeof sent->in.data);
        sent->behavior.once = behavior.once;
    });
    wait->startWith([this]() {
        wait->in.fid = in.fidRsp;
        wait->behavior.timeMax = behavior.rspTimeMax;
    });
    wait->timeoutWith([this]() {
        emit timeout();
        if (!behavior.once) {
            emit wait->loop();
            return;
        }
        qCWarning(lcSocket).noquote()
            << QStringLiteral("Executing: no response to fid[%1] data: %2, not written again")
                   .arg(in.fidCmd)
                   .arg(frameBytes(in.cmdData));
        out.failed = true;
        emit failed();
    });
    chkRsp->startWith([this]() { chkRsp->in.fid = in.fidRsp; });
    chkRsp->summary([this]() {
        std::memcpy(out.rspData, chkRsp->out.data, sizeof out.rspData);
        emit checkBusy(chkRsp);
        if (behavior.actionTimeMax > 0 && behavior.actionTimeMax < timeCnt)
            emit timeout();
    });
    delay->startWith([this]() {
        delay->setTime(behavior.cycle);
        timeCnt += behavior.cycle;
    });
}

TestSocket::TestSocket(QState* parent, const QString& name)
    : Action(QState::ParallelStates, parent, name)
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
