#pragma once
// Node discovery and firmware update over the node-configuration frames (BootCmd / BootCmdRsp):
// ask a node for its mode and version, search the addresses for answering nodes, switch a node
// between its bootloader and its application, and write a new application block by block.
// Every step is used like the exchange steps: fill `in` on its start, read `out` on its sumUp.

#include "action.h"
#include "bootframe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

class Executing;
class SentMsg;

// The node's mode ("Bootloader", "App", or "Error" when it did not answer properly) and version.
class QueryFirmware : public Action
{
    Q_OBJECT
public:
    explicit QueryFirmware(QState* parent);
    struct { quint8 nad = 0; } in;
    struct { QString type; QString version; } out;

private:
    Executing* query;
};

// Asks every address from 1 to 126 once; `list` gets {"nad", "type", "version"} of those answering.
class SearchNad : public Action
{
    Q_OBJECT
public:
    explicit SearchNad(QState* parent);
    struct { QList<QVariantMap> list; } out;
    quint8 nad = 0;

private:
    QueryFirmware* query;
};

// Brings the node into `mode` ("Bootloader" or "App") unless it is there already.
class SwitchMode : public Action
{
    Q_OBJECT
public:
    explicit SwitchMode(QState* parent);
    struct { quint8 nad = 0; QString mode = QStringLiteral("Bootloader"); } in;
    struct { bool ok = false; } out;

private:
    QueryFirmware* confirm;
    SentMsg* enterMode;
    QueryFirmware* check;
};

class EraseApp : public Action
{
    Q_OBJECT
public:
    explicit EraseApp(QState* parent);
    struct { quint8 nad = 0; quint32 size = 0; } in;
    struct { bool ok = false; } out;

private:
    Executing* erase;
};

// Sets the write address; the node answers with the length of the block it takes there.
class SpecifyBuf : public Action
{
    Q_OBJECT
public:
    explicit SpecifyBuf(QState* parent);
    struct { quint8 nad = 0; quint32 addr = 0; } in;
    struct { bool ok = false; quint16 bufLen = 0; } out;

private:
    Executing* specify;
};

// Sends one block; the node does not answer, a bad transfer shows in the block's verification.
class TransferBuf : public Action
{
    Q_OBJECT
public:
    explicit TransferBuf(QState* parent);
    struct { quint8 nad = 0; QByteArray buf; } in;
    int pt = 0;
    int packCnt = 0;

private:
    SentMsg* head;
    SentMsg* body;
};

class VerifyBuf : public Action
{
    Q_OBJECT
public:
    explicit VerifyBuf(QState* parent);
    struct { quint8 nad = 0; quint16 crc = 0; } in;
    struct { bool ok = false; } out;

private:
    Executing* verify;
};

// The whole update: bootloader, erase, every block (address, transfer, CRC check), application.
class ProgramApp : public Action
{
    Q_OBJECT
public:
    explicit ProgramApp(QState* parent);
    struct { quint8 nad = 0; QString file; } in;
    struct { bool ok = false; } out;
    QByteArray bin;
    quint32 addr = 0;

signals:
    void progressRate(int percent);

private:
    Action* chkFile;
    SwitchMode* enterBoot;
    EraseApp* erase;
    SpecifyBuf* specify;
    TransferBuf* transfer;
    VerifyBuf* verify;
    SwitchMode* enterApp;
};

// Whether the module of that name answers ("Bridge" is taken as present without a question).
class CheckNodeExist : public Action
{
    Q_OBJECT
public:
    explicit CheckNodeExist(QState* parent);
    struct { QString node; } in;
    struct { bool exist = false; } out;

private:
    Action* check;
    QueryFirmware* query;
};

// The modules found by a search, by name: {"name", "type", "version"}. Appends on every run.
class ListNodes : public Action
{
    Q_OBJECT
public:
    explicit ListNodes(QState* parent);
    struct { QList<QVariantMap> list; } out;

private:
    SearchNad* search;
};
