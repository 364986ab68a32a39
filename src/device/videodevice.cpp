/*
 * Picks the device behind a camera path, simulated or kernel, and implements the kernel one. Its
 * open accepts only a character device, its ioctl passes requests to the driver and retries
 * interrupted calls, and control runs the settings program on the device path with the given
 * options. The program name, the time limit and the simulator port come from environment
 * variables, with range-checked fallbacks.
 */
#include "videodevice.h"

#include "paths.h"
#include "simvideodevice.h"

#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The variable's value when it is set, numeric and within [low, high], and the fallback otherwise;
// e.g. DAVADI_V4L2_CTL_LIMIT_MS=0 gives 5000.
int envInt(const char* name, int fallback, int low, int high)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= low && v <= high ? v : fallback;
}
}

bool VideoDevice::isKernelPath(const QString& path)
{
    // Only capture device files: the path goes on a command line, so nothing else may pass.
    static const QRegularExpression re(QStringLiteral(
        "^(/dev/video[0-9]{1,3}|/dev/v4l/by-(id|path)/[A-Za-z0-9_:+-][A-Za-z0-9._:+-]*)$"));
    // The name after by-id/ or by-path/ holds no slash and cannot start with a dot, so
    // "/dev/v4l/by-id/../x" fails; /dev/video takes one to three digits.
    return re.match(path).hasMatch();
}

bool VideoDevice::isSimPath(const QString& path)
{
    return path == QLatin1String("sim:ucam") || path == QLatin1String("sim:dcam");
}

std::unique_ptr<VideoDevice> VideoDevice::forPath(const QString& path)
{
    if (isSimPath(path))
        return std::make_unique<SimVideoDevice>(path.mid(4));
    if (isKernelPath(path))
        return std::make_unique<KernelVideoDevice>(path);
    return nullptr;
}

QString VideoDevice::ctlProgram()
{
    const QString configured = qEnvironmentVariable("DAVADI_V4L2_CTL");
    return configured.isEmpty() ? QStringLiteral("v4l2-ctl") : configured;
}

int VideoDevice::ctlTimeLimitMs()
{
    return envInt("DAVADI_V4L2_CTL_LIMIT_MS", 5000, 1, 600000);
}

quint16 VideoDevice::simCameraPort()
{
    return quint16(envInt("DAVADI_CAMERA_PORT", (Paths::bridgePort() + 1) & 0xFFFF, 1, 65535));
}

int KernelVideoDevice::open(QString* why)
{
    close();
    const QByteArray name = path.toLocal8Bit();
    // Non-blocking, so a dequeue with no filled buffer returns at once instead of waiting.
    fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(strerror(errno));
        return -1;
    }
    struct stat st {};
    // A path that opens but is no character device is closed again and refused.
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        *why = QStringLiteral("not a character device");
        close();
        return -1;
    }
    return fd;
}

void KernelVideoDevice::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int KernelVideoDevice::ioctl(unsigned long request, void* arg)
{
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

bool KernelVideoDevice::control(const QStringList& options, QString* why)
{
    QProcess proc;
    proc.setProgram(ctlProgram());
    // The arguments go to the program directly, so blanks or shell characters in them are never
    // interpreted.
    proc.setArguments(QStringList{QStringLiteral("-d"), path} + options);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    const int limit = ctlTimeLimitMs();
    proc.start(QIODevice::ReadOnly);
    if (!proc.waitForStarted(limit)) {
        *why = proc.errorString();
        return false;
    }
    // Starting and finishing each get the full limit. On a time-out the process is killed and
    // given one more second to end; why must be non-null on every failure path.
    if (!proc.waitForFinished(limit)) {
        proc.kill();
        proc.waitForFinished(1000);
        *why = QStringLiteral("no answer within %1 ms").arg(limit);
        return false;
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        *why = QStringLiteral("exit code %1: %2").arg(proc.exitCode())
                   .arg(QString::fromLocal8Bit(proc.readAll()).trimmed());
        return false;
    }
    return true;
}
