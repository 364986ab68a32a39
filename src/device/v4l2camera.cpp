/*
 * Drives one V4L2 capture device for the camera object. init checks that the device opens and
 * replays the stored settings. open requests four user-pointer buffers of page-aligned memory,
 * queues them and starts streaming. read drains every filled buffer and copies out the newest, and
 * close stops the stream. Settings travel as v4l2-ctl options that optionFor builds from keys such
 * as "FocusAbsolute_16"; config runs one and, when it succeeds, stores it in configList so the
 * next init replays it. The pool buffers belong to this object and outlive each open, so a reopen
 * reuses them when the driver asks for the same length.
 */
#include "v4l2camera.h"

#include "logcategories.h"
#include "videodevice.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <linux/videodev2.h>
#include <unistd.h>

namespace {
// Setting keys and the v4l2-ctl option each becomes; `numbers` is how many numeric value parts
// the key takes (0: one four-letter code).
struct KeyRule
{
    const char* key;
    const char* option;
    int numbers;
    // The configList member that a successful config of this key overwrites.
    QString V4l2Camera::ConfigList::*field;
};

// Looked up by the first '_'-separated part of a key, and the first match wins; e.g.
// "Pix_1920_1080" becomes " --set-fmt-video=width=1920,height=1080".
const KeyRule keyRules[] = {
    {"Pix", " --set-fmt-video=width=%1,height=%2", 2, &V4l2Camera::ConfigList::pix},
    {"PixelFormat", " --set-fmt-video=pixelformat=%1", 0, &V4l2Camera::ConfigList::pixelFormat},
    {"FocusAuto", " --set-ctrl=focus_auto=%1", 1, &V4l2Camera::ConfigList::focusAuto},
    {"FocusAbsolute", " --set-ctrl=focus_absolute=%1", 1, &V4l2Camera::ConfigList::focusAbsolute},
    {"ExposureAuto", " --set-ctrl=exposure_auto=%1", 1, &V4l2Camera::ConfigList::exposureAuto},
    {"ExposureAbsolute", " --set-ctrl=exposure_absolute=%1", 1, &V4l2Camera::ConfigList::exposureAbsolute},
};

// A control value as the integer v4l2-ctl would take from it (its parser stops at a fraction);
// written in plain decimal so no leading zero reads as octal. Null when the text is no number.
QString controlValue(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Rejects non-numbers, infinities, NaN and magnitudes past 2147483647; e.g. "16.7" gives "16",
    // "010" gives "10", "1e3" gives "1000" and "-0.5" gives "0".
    if (!ok || !std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return QString();
    return QString::number(qint64(std::trunc(v)));
}

QString frameSize(const QString& text)
{
    // A part that is no number gives 0, as the camera's callers expect.
    const int v = text.toInt();
    // A negative size is raised to 0 as well, so "-5" gives "0".
    return QString::number(v < 0 ? 0 : v);
}

// True only for exactly four characters, each a digit or an uppercase ASCII letter: "MJPG" passes,
// while "mjpg" and "MJPEG" fail. The code goes straight into the option text.
bool fourCc(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return true;
}

// Frees a slot's memory and zeroes its pointer and lengths, so startStream sees it as empty and
// allocates anew; a slot never filled holds nullptr, which free ignores.
void freeSlot(BuffPool& slot)
{
    std::free(slot.start);
    slot = BuffPool();
}
}

V4l2Camera::V4l2Camera() = default;

V4l2Camera::~V4l2Camera()
{
    // The device goes first: nothing may write into the buffers once they are freed.
    dev.reset();
    for (BuffPool& slot : pool)
        freeSlot(slot);
}

std::unique_ptr<VideoDevice> V4l2Camera::makeDevice(const QString& path)
{
    return VideoDevice::forPath(path);
}

// Splitting on '_' with empty parts kept means parts always has a first element. A rule needs at
// least one value part, and Pix needs two. Extra parts are ignored, so "FocusAuto_1_x" still gives
// focus_auto=1, while "FocusAuto" alone, or "FocusAuto_" with its empty value, gives null. field
// is written only for a supported key.
QString V4l2Camera::optionFor(const QString& key, QString ConfigList::** field)
{
    const QStringList parts = key.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    for (const KeyRule& rule : keyRules) {
        if (parts.first() != QLatin1String(rule.key))
            continue;
        if (parts.size() < 1 + qMax(rule.numbers, 1))
            return QString();
        QString option = QLatin1String(rule.option);
        if (rule.numbers == 0) {
            if (!fourCc(parts[1]))
                return QString();
            option = option.arg(parts[1]);
        } else if (rule.numbers == 2) {
            option = option.arg(frameSize(parts[1]), frameSize(parts[2]));
        } else {
            const QString value = controlValue(parts[1]);
            if (value.isNull())
                return QString();
            option = option.arg(value);
        }
        if (field)
            *field = rule.field;
        return option;
    }
    return QString();
}

bool V4l2Camera::runCtl(const QString& option)
{
    QString why;
    // Splitting on blanks drops the leading one and passes each option as its own argument. With
    // no device, or when the device refuses, the reason is logged and false returned.
    if (dev && dev->control(option.split(QLatin1Char(' '), Qt::SkipEmptyParts), &why))
        return true;
    qCWarning(lcCamera).noquote()
        << QStringLiteral("camera[%1] v4l2-ctl%2 fail : %3").arg(device, option, why);
    return false;
}

bool V4l2Camera::init(const QString& path)
{
    // Re-initialising stops any running stream and forgets the old device first, so a failed init
    // leaves the camera uninitialised rather than still on the old path.
    if (!device.isNull()) {
        close();
        device = QString();
        dev.reset();
    }
    std::unique_ptr<VideoDevice> candidate = makeDevice(path);
    QString why;
    if (!candidate || candidate->open(&why) < 0) {
        qCWarning(lcCamera).noquote()
            << QStringLiteral("init camera[%1] fail, device can not open!").arg(path);
        return false;
    }
    // The open only proves the device is there; streaming opens it again.
    candidate->close();
    // From here the camera counts as initialised; the settings replay below only logs its failures
    // and does not make init fail.
    dev = std::move(candidate);
    device = path;
    // Automatic modes before the absolute values they govern.
    for (const QString* option :
         {&configList.pixelFormat, &configList.pix, &configList.exposureAuto, &configList.focusAuto,
          &configList.exposureAbsolute, &configList.focusAbsolute})
        runCtl(*option);
    qCDebug(lcCamera).noquote() << QStringLiteral("init camera[%1] success!").arg(device);
    return true;
}

bool V4l2Camera::open()
{
    if (device.isNull()) {
        qCWarning(lcCamera).noquote()
            << QStringLiteral("camera[%1] is not initialized, open fail!").arg(device);
        return false;
    }
    // Opening an already open camera leaves its stream as it is.
    if (fd >= 0)
        return true;
    QString why;
    fd = dev->open(&why);
    if (fd < 0) {
        qCWarning(lcCamera).noquote() << QStringLiteral("camera[%1] can not open!").arg(device);
        return false;
    }
    if (startStream())
        return true;
    // Nothing of a failed start stays behind: the next open begins from a closed device.
    dev->close();
    fd = -1;
    return false;
}

bool V4l2Camera::startStream()
{
    v4l2_requestbuffers req{};
    req.count = buffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_USERPTR;
    // The driver may grant a different count. Fewer than four fails the open, since each of the
    // four slots is queried and queued below.
    if (dev->ioctl(VIDIOC_REQBUFS, &req) < 0 || req.count < uint(buffers)) {
        qCWarning(lcCamera).noquote() << QStringLiteral("camera[%1] open fail : VIDIOC_REQBUFS").arg(device);
        return false;
    }
    const long page = sysconf(_SC_PAGESIZE);
    for (int i = 0; i < buffers; ++i) {
        v4l2_buffer buf{};
        buf.index = uint(i);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_USERPTR;
        if (dev->ioctl(VIDIOC_QUERYBUF, &buf) < 0 || buf.memory != V4L2_MEMORY_USERPTR || buf.length == 0) {
            qCWarning(lcCamera).noquote()
                << QStringLiteral("camera[%1] open fail : VIDIOC_QUERYBUF").arg(device);
            return false;
        }
        BuffPool& slot = pool[i];
        // A slot keeps its memory across opens and is reallocated only when empty or when the
        // driver now asks for another length.
        if (!slot.start || slot.length != buf.length) {
            freeSlot(slot);
            if (posix_memalign(&slot.start, size_t(page), buf.length) != 0) {
                slot.start = nullptr;
                qCWarning(lcCamera).noquote()
                    << QStringLiteral("camera[%1] open fail : VIDIOC_QUERYBUF").arg(device);
                return false;
            }
            slot.length = buf.length;
        }
        // The driver writes frames into our memory at this address, and length tells it how much
        // it may write.
        buf.m.userptr = reinterpret_cast<unsigned long>(slot.start);
        buf.length = slot.length;
        if (dev->ioctl(VIDIOC_QBUF, &buf) < 0) {
            qCWarning(lcCamera).noquote() << QStringLiteral("camera[%1] open fail : VIDIOC_QBUF").arg(device);
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming starts only after all four buffers are queued; when any step here fails, open
    // closes the device again.
    if (dev->ioctl(VIDIOC_STREAMON, &type) < 0) {
        qCWarning(lcCamera).noquote() << QStringLiteral("camera[%1] open fail : VIDIOC_STREAMON").arg(device);
        return false;
    }
    return true;
}

void V4l2Camera::close()
{
    if (fd < 0)
        return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A failed STREAMOFF is only logged: the device is closed and fd reset either way, so the next
    // open starts from scratch.
    if (dev->ioctl(VIDIOC_STREAMOFF, &type) < 0)
        qCWarning(lcCamera).noquote()
            << QStringLiteral("camera[%1] close fail : VIDIOC_STREAMOFF").arg(device);
    dev->close();
    fd = -1;
}

void V4l2Camera::config(const QString& key)
{
    if (device.isNull()) {
        qCWarning(lcCamera).noquote() << QStringLiteral("camera[%1] is not initialized!").arg(device);
        return;
    }
    // optionFor sets this only for a supported key, so it is non-null wherever option is non-null.
    QString ConfigList::*field = nullptr;
    const QString option = optionFor(key, &field);
    if (option.isNull()) {
        qCWarning(lcCamera).noquote()
            << QStringLiteral("config camera[%1] fail! unsupport [%2]").arg(device, key);
        return;
    }
    // The replay list keeps what the camera accepted.
    if (runCtl(option))
        configList.*field = option;
}

bool V4l2Camera::read(CameraFrame& frame)
{
    if (fd < 0) {
        qCWarning(lcCamera).noquote()
            << QStringLiteral("camera[%1] read fail! : device not open ").arg(device);
        return false;
    }
    // The indices dequeued in this call, in the order the driver gave them; never more than four,
    // since the loop stops at buffers.
    int taken[buffers];
    int n = 0;
    qint64 stamp = 0;
    quint32 sequence = 0;
    // Drains every filled buffer and ends when DQBUF fails or reports an index outside the pool;
    // for the kernel device, opened non-blocking, DQBUF fails as soon as none is ready.
    while (n < buffers) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_USERPTR;
        if (dev->ioctl(VIDIOC_DQBUF, &buf) < 0 || buf.index >= uint(buffers))
            break;
        pool[buf.index].bytesUsed = buf.bytesused;
        // Only a monotonic stamp can be compared with this program's clock; any other is unknown.
        const bool monotonic =
            (buf.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        // Microseconds: tv_sec 12 with tv_usec 345 gives 12000345. Stamp and sequence end up as
        // those of the last buffer dequeued.
        stamp = monotonic ? qint64(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec : 0;
        sequence = buf.sequence;
        taken[n++] = int(buf.index);
    }
    bool result = false;
    // A full ring holds only old frames: drop them all so the next read gets a fresh one.
    if (n > 0 && n < buffers) {
        // The last index taken is the newest frame. The copy is capped at the buffer's length in
        // case bytesused reports more.
        const BuffPool& newest = pool[taken[n - 1]];
        // A copy: the buffer goes back to the driver below.
        frame.data =
            QByteArray(static_cast<const char*>(newest.start), int(qMin(newest.bytesUsed, newest.length)));
        frame.captureUs = frameCaptureUs = stamp;
        frame.sequence = frameSequence = sequence;
        frame.camera = device;
        result = true;
    }
    // Every dequeued buffer goes back, used or dropped, so the driver keeps all four.
    requeue(taken, n);
    return result;
}

void V4l2Camera::requeue(const int* indexes, int n)
{
    for (int i = 0; i < n; ++i) {
        v4l2_buffer buf{};
        buf.index = uint(indexes[i]);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_USERPTR;
        if (dev->ioctl(VIDIOC_QUERYBUF, &buf) < 0)
            qCWarning(lcCamera).noquote()
                << QStringLiteral("camera[%1] read fail : VIDIOC_QUERYBUF").arg(device);
        // Our own address and length, so a failed query still gives the buffer back.
        buf.m.userptr = reinterpret_cast<unsigned long>(pool[indexes[i]].start);
        buf.length = pool[indexes[i]].length;
        if (dev->ioctl(VIDIOC_QBUF, &buf) < 0) {
            qCWarning(lcCamera).noquote()
                << QStringLiteral("camera[%1] read errer : VIDIOC_QBUF").arg(device);
            qCWarning(lcCamera).noquote() << QStringLiteral("index: %1").arg(indexes[i]);
        }
    }
}

void V4l2Camera::dbgBuff()
{
    if (!dev)
        return;
    qCDebug(lcCamera).noquote() << QStringLiteral("dbgBuff  ----->  buf Info: ");
    // Stops at the first index the driver will not describe, e.g. before the stream's buffers were
    // requested.
    for (int i = 0; i < buffers; ++i) {
        v4l2_buffer buf{};
        buf.index = uint(i);
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_USERPTR;
        if (dev->ioctl(VIDIOC_QUERYBUF, &buf) < 0)
            break;
        qCDebug(lcCamera).noquote()
            << QStringLiteral("buff[%1]: type[%2] flags[%3] length[%4] memory[%5] ptr[%6] usedbyte[%7]")
                   .arg(i)
                   .arg(buf.type)
                   .arg(buf.flags)
                   .arg(buf.length)
                   .arg(buf.memory)
                   .arg(buf.m.userptr)
                   .arg(buf.bytesused);
    }
}
