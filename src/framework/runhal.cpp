/*
 * Drives the vision engine: one engine instance is configured during static initialisation,
 * procedures are loaded from the install directory, and named procedures run with inputs and
 * outputs sharing one QVariantMap. Control inputs are converted through a table keyed by metatype
 * id, iconic inputs accept engine objects or QImages, and outputs are written back as HObject or
 * HTuple entries. Image conversion between the engine and Qt shares pixels where the layout allows
 * and copies otherwise. Most methods catch std::exception and log it under the vision category,
 * and diagnostic helpers print engine settings and procedure lists.
 */
#include "runhal.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <optional>

#include "logcategories.h"
#include "paths.h"
#include "vision/error.h"
#include "vision/procedure.h"

// One window handle per index 0..7, opened on first use and kept for the whole run.
HTuple RunHal::w[8];
// Never deleted; its constructor is what registers the metatypes and sets up the engine.
const RunHal* RunHal::runHalSolo = new RunHal();

namespace {

using ToTuple = HTuple (*)(const QVariant&);

// How a control input is set from the value the caller put in the map, by the value's type.
// A type not in the table (64-bit integers, lists, maps, ...) leaves the input unset.
const QHash<int, ToTuple>& controlKinds()
{
    // Bool is sent as the integer 1 or 0, UInt is cast to int, and a QString goes in the local
    // 8-bit encoding.
    static const QHash<int, ToTuple> kinds = {
        {QMetaType::Bool, [](const QVariant& v) { return HTuple(v.toBool() ? 1 : 0); }},
        {QMetaType::Int, [](const QVariant& v) { return HTuple(v.toInt()); }},
        {QMetaType::UInt, [](const QVariant& v) { return HTuple(int(v.toUInt())); }},
        {QMetaType::Double, [](const QVariant& v) { return HTuple(v.toDouble()); }},
        {QMetaType::QString, [](const QVariant& v) { return HTuple(v.toString().toLocal8Bit().toStdString()); }},
        {qMetaTypeId<HTuple>(), [](const QVariant& v) { return v.value<HTuple>(); }},
    };
    return kinds;
}

std::optional<HTuple> controlInput(const QVariant& value)
{
    const auto kind = controlKinds().constFind(value.userType());
    // A key missing from the map gives an invalid QVariant and so leaves the input unset.
    if (!value.isValid() || kind == controlKinds().constEnd())
        return std::nullopt;
    return (*kind)(value);
}

std::optional<HObject> iconicInput(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<HObject>())
        return value.value<HObject>();
    // A QImage goes through toHimage, so a null QImage is set as an empty image.
    if (value.userType() == QMetaType::QImage)
        return HObject(RunHal::toHimage(value.value<QImage>()));
    return std::nullopt;
}

void logError(const char* where, const std::exception& e)
{
    qCWarning(lcVision).noquote() << "RunHal" << where << "error:" << QString::fromLocal8Bit(e.what());
}

std::string local8(const QString& text)
{
    // Procedure and attribute names reach the engine in the local 8-bit encoding.
    return text.toLocal8Bit().toStdString();
}

QString names(const std::vector<std::string>& list)
{
    // Example: {"a", "b"} gives " [a] [b]"; an empty list gives "", so the log label stands alone.
    QString out;
    for (const std::string& n : list)
        out += QStringLiteral(" [%1]").arg(QString::fromLocal8Bit(n.c_str()));
    return out;
}

void runCall(const QString& name, QVariantMap& params)
{
    const vision::Procedure proc(RunHal::engine(), local8(name));
    vision::ProcedureCall call = proc.createCall();
    // Inputs for which the map holds no convertible value are skipped instead of failing the call.
    for (const std::string& n : proc.inputIconicNames())
        if (auto object = iconicInput(params.value(QString::fromStdString(n))))
            call.setInputIconic(n, *object);
    for (const std::string& n : proc.inputCtrlNames())
        if (auto tuple = controlInput(params.value(QString::fromStdString(n))))
            call.setInputCtrl(n, *tuple);
    // The call is not run again: an input converted for it alone may carry the results' marks.
    call.executeLast();
    // Outputs overwrite entries of the same name, including inputs the caller put there; iconic
    // outputs are stored before control ones.
    for (const std::string& n : proc.outputIconicNames())
        params.insert(QString::fromStdString(n), QVariant::fromValue<HObject>(call.outputIconic(n)));
    for (const std::string& n : proc.outputCtrlNames())
        params.insert(QString::fromStdString(n), QVariant::fromValue<HTuple>(call.outputCtrl(n)));
}

}  // namespace

RunHal::RunHal()
{
    // Registered under these names so QVariants can hold the types and the meta-type system can
    // find them by name.
    qRegisterMetaType<HObject>("HObject");
    qRegisterMetaType<HTuple>("HTuple");
    initEngine();
}

vision::Engine& RunHal::engine()
{
    // Built on the first call, which is the one initEngine makes while runHalSolo is constructed.
    static vision::Engine theEngine;
    return theEngine;
}

void RunHal::initEngine()
{
    // One try block: if a setting throws, the settings after it are skipped, but loadExtLib below
    // still runs.
    try {
        engine().setSystem("temporary_mem_cache", HTuple("false"));
        engine().setAttribute("docu_language", HTuple("zh_CN"));
        dbgEngineAttribute(QStringLiteral("docu_language"));
        engine().setAttribute("execute_procedures_jit_compiled", HTuple(1));
        dbgEngineAttribute(QStringLiteral("execute_procedures_jit_compiled"));
        dbgEngineAttribute(QStringLiteral("debug_port"));
        dbgEngineAttribute(QStringLiteral("debug_wait_for_connection"));
    } catch (const std::exception& e) {
        logError("initEngine", e);
    }
    loadExtLib(Paths::appDir());
}

void RunHal::loadExtLib(const QString& dir)
{
    try {
        // std::binary_search below needs these names in ascending order, so the added names are
        // found correctly only when procedureNames() returns them sorted.
        const std::vector<std::string> before = engine().procedureNames();
        engine().addProcedurePath(local8(dir));
        std::vector<std::string> added;
        for (const std::string& n : engine().procedureNames())
            if (!std::binary_search(before.begin(), before.end(), n))
                added.push_back(n);
        qCDebug(lcVision).noquote() << "Halcon Engine load extern procedure from" << dir << "-"
                                    << added.size() << " :" + names(added);
    } catch (const std::exception& e) {
        logError("loadExtLib", e);
    }
}

bool RunHal::callProc(const QString& name, QVariantMap& params)
{
    try {
        // Only std::exception is caught and turned into false.
        runCall(name, params);
        return true;
    } catch (const std::exception& e) {
        logError("callProc", e);
        return false;
    }
}

namespace {

// Deleter Qt calls when the last image sharing the pixels goes away; deleting the cv::Mat copy
// drops its hold on the engine's buffer.
void releasePixels(void* pixels) { delete static_cast<cv::Mat*>(pixels); }

// The engine's pixels as a read-only Qt image that keeps them alive, without a copy: an engine
// image never changes once made, and Qt copies before anyone writes. Only pixels the engine owns
// itself (not someone else's memory it merely points at) in rows Qt can walk qualify.
QImage sharedImage(const cv::Mat& m, QImage::Format format)
{
    // m.u is null when the Mat only wraps foreign memory; only strides that are a multiple of 4
    // are shared, so a 510-pixel grey image with unpadded 510-byte rows (510 % 4 = 2) takes the
    // copying path.
    if (!m.u || m.step[0] % 4 != 0 || m.step[0] > std::size_t(std::numeric_limits<int>::max()))
        return QImage();
    // The new cv::Mat copy shares the pixels and keeps them counted until releasePixels runs.
    return QImage(static_cast<const uchar*>(m.data), m.cols, m.rows, int(m.step[0]), format, releasePixels,
                  new cv::Mat(m));
}

}  // namespace

QImage RunHal::toQimage(const HImage& image)
{
    // Any pixel type other than byte gives a null image without a log line.
    if (image.type() != "byte")
        return QImage();
    const int w = image.width(), h = image.height();
    try {
        if (image.channels() == 1 || image.channels() == 3) {
            const QImage shared = sharedImage(image.mat(), image.channels() == 1 ? QImage::Format_Grayscale8
                                                                                 : QImage::Format_RGB888);
            // A null result means the pixels cannot be shared, so they are copied below.
            if (!shared.isNull())
                return shared;
        }
        if (image.channels() == 1) {
            QImage out(w, h, QImage::Format_Grayscale8);
            std::size_t rowBytes = 0;
            // rowBytes is the engine's stride, which may exceed the width; only the first w bytes
            // of each row are copied, into Qt's own rows.
            const uchar* src = image.pointer1(&rowBytes);
            for (int y = 0; y < h; ++y)
                std::copy_n(src + y * rowBytes, w, out.scanLine(y));
            return out;
        }
        if (image.channels() == 3) {
            // Red, green, blue bytes: the order of Qt's RGB888, so red stays red.
            QImage out(w, h, QImage::Format_RGB888);
            // Written with Qt's stride, so the padding Qt adds to each row is skipped.
            image.interleaveInto(out.bits(), std::size_t(out.bytesPerLine()), "rgb");
            return out;
        }
        qCWarning(lcVision).noquote()
            << "RunHal toQimage: cannot show an image of" << image.channels() << "channels";
    } catch (const std::exception& e) {
        logError("toQimage", e);
    }
    return QImage();
}

HImage RunHal::toHimage(const QImage& image)
{
    if (image.isNull())
        return HImage();
    try {
        // Opaque layouts are read as they lie; everything else goes through Qt's own conversion
        // to red, green, blue and a spare byte.
        switch (image.format()) {
        // Example: a 3-pixel-wide RGB888 image has 9 bytes of pixels per row but a Qt stride of
        // 12, which is passed so the padding is skipped.
        case QImage::Format_RGB888:
            return HImage::fromInterleaved(image.constBits(), "rgb", image.width(), image.height(),
                                           std::size_t(image.bytesPerLine()));
        case QImage::Format_RGBX8888:
            return HImage::fromInterleaved(image.constBits(), "rgbx", image.width(), image.height(),
                                           std::size_t(image.bytesPerLine()));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // On little-endian machines an RGB32 pixel 0xffRRGGBB lies in memory as blue, green, red,
        // then the spare byte, hence "bgrx"; on big-endian machines it takes the default path.
        case QImage::Format_RGB32:
            return HImage::fromInterleaved(image.constBits(), "bgrx", image.width(), image.height(),
                                           std::size_t(image.bytesPerLine()));
#endif
        default: {
            // Grey, indexed and alpha formats all come through here, so a grey image also arrives
            // with three channels.
            const QImage rgbx = image.convertToFormat(QImage::Format_RGBX8888);
            return HImage::fromInterleaved(rgbx.constBits(), "rgbx", rgbx.width(), rgbx.height(),
                                           std::size_t(rgbx.bytesPerLine()));
        }
        }
    } catch (const std::exception& e) {
        logError("toHimage", e);
        return HImage();
    }
}

void RunHal::show(const HObject& object, int window)
{
    // An index outside 0..7, such as 9 or -1, draws in window 0.
    const int i = window >= 0 && window <= 7 ? window : 0;
    try {
        // The window is opened at 512 by 512 on first use and reused afterwards.
        if (w[i].empty())
            w[i] = HTuple(engine().openWindow(0, 0, 512, 512));
        engine().dispObj(int(w[i].toInt()), object);
    } catch (const std::exception& e) {
        logError("show", e);
    }
}

void RunHal::queryParam(const QString& name)
{
    try {
        const vision::Procedure proc(engine(), local8(name));
        const QString head = QStringLiteral("Procedure[%1] param: ").arg(name);
        qCDebug(lcVision).noquote() << head + "input iconic" + names(proc.inputIconicNames());
        qCDebug(lcVision).noquote() << head + "input control" + names(proc.inputCtrlNames());
        qCDebug(lcVision).noquote() << head + "output iconic" + names(proc.outputIconicNames());
        qCDebug(lcVision).noquote() << head + "output control" + names(proc.outputCtrlNames());
    } catch (const std::exception& e) {
        logError("queryParam", e);
    }
}

namespace {

// Only a single-element tuple is printed; the others get a fixed label.
QString describe(const HTuple& value)
{
    if (value.empty())
        return QStringLiteral(": Empty");
    if (value.length() != 1)
        return QStringLiteral(": Unrecognized");
    return QStringLiteral(":") + QString::fromLocal8Bit(value.toText().c_str());
}

}  // namespace

void RunHal::dbgSystemInfo(const QString& name)
{
    try {
        qCDebug(lcVision).noquote() << "Halcon System -" << name << describe(engine().system(local8(name)));
    } catch (const std::exception& e) {
        logError("dbgSystemInfo", e);
    }
}

void RunHal::dbgEngineAttribute(const QString& name)
{
    try {
        qCDebug(lcVision).noquote() << "Halcon Engine -" << name
                                    << describe(engine().attribute(local8(name)));
    } catch (const std::exception& e) {
        logError("dbgEngineAttribute", e);
    }
}

void RunHal::dbgEnginExtProc(int level)
{
    // This method has no try block, so an engine exception reaches the caller.
    const std::vector<std::string> available = engine().procedureNames();
    const std::vector<std::string> loaded = engine().loadedProcedureNames();
    qCDebug(lcVision).noquote() << "Halcon Engine procedures available:" << available.size()
                                << "loaded:" << loaded.size();
    // A level above 0 also lists every name.
    if (level > 0) {
        qCDebug(lcVision).noquote() << "available:" + names(available);
        qCDebug(lcVision).noquote() << "loaded:" + names(loaded);
    }
}

double RunHal::tupleReal(const QVariant& value, double fallback)
{
    if (value.userType() != qMetaTypeId<HTuple>())
        return fallback;
    const HTuple t = value.value<HTuple>();
    // Text tuples also give fallback, so a tuple holding "abc" never reaches toReal().
    if (t.empty() || t.kind() == HTuple::Kind::Text)
        return fallback;
    return t.toReal();
}

int RunHal::tupleInt(const QVariant& value, int fallback)
{
    if (value.userType() != qMetaTypeId<HTuple>())
        return fallback;
    const HTuple t = value.value<HTuple>();
    // Same checks as tupleReal; the integer is narrowed to int.
    if (t.empty() || t.kind() == HTuple::Kind::Text)
        return fallback;
    return int(t.toInt());
}
