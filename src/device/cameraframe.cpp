#include "cameraframe.h"

#include "logcategories.h"

#include <QtEndian>

#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace {

std::atomic<qint64> decodes{0};
std::atomic<qint64> viaReader{0};

// libjpeg reports a fatal error by calling error_exit, which must not return.
struct JpegErrors
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings are counted by libjpeg and looked at after the decode; nothing is printed.
void quiet(j_common_ptr) {}

bool isJpeg(const QByteArray& data)
{
    return data.size() > 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8;
}

// libjpeg's 32-bit output whose bytes lie in memory as QImage::Format_RGB32 keeps them (0xffRRGGBB
// in native order), the filler byte set to 0xff.
constexpr J_COLOR_SPACE rgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Decodes into `out`, which is left null when libjpeg fails or warns, or when the picture is
// neither grey nor three-component colour (CMYK is converted differently by Qt's reader). Between
// the setjmp and a jump, only plain data is created here, so the jump skips no destructor.
void decodeDirect(const QByteArray& data, QImage& out)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jumpOut;
    errors.mgr.output_message = quiet;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        out = QImage();
        return;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
    jpeg_read_header(&info, TRUE);
    if (info.num_components == 1 || info.num_components == 3) {
        info.out_color_space = rgb32Space;
        jpeg_start_decompress(&info);
        out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        if (!out.isNull()) {
            JSAMPROW rows[16];
            // A warning already sends the frame to the reader: the rest is not worth decoding.
            while (info.output_scanline < info.output_height && errors.mgr.num_warnings == 0) {
                const int first = int(info.output_scanline);
                const int n = qMin(16, int(info.output_height) - first);
                for (int i = 0; i < n; ++i)
                    rows[i] = out.scanLine(first + i);
                jpeg_read_scanlines(&info, rows, JDIMENSION(n));
            }
            if (errors.mgr.num_warnings == 0)
                jpeg_finish_decompress(&info);
        }
    }
    if (errors.mgr.num_warnings > 0)
        out = QImage();
    jpeg_destroy_decompress(&info);
}

} // namespace

QImage CameraFrame::decode() const
{
    ++decodes;
    if (isJpeg(data)) {
        QImage direct;
        decodeDirect(data, direct);
        if (!direct.isNull())
            return direct;
    }
    ++viaReader;
    QImage decoded;
    if (!decoded.loadFromData(reinterpret_cast<const uchar*>(data.constData()), data.size())) {
        qCWarning(lcCamera).noquote()
            << QStringLiteral("camera[%1] read errer : Unrecognized format ").arg(camera);
        return QImage();
    }
    return decoded.convertToFormat(QImage::Format_RGB32);
}

qint64 CameraFrame::fullDecodes() { return decodes.load(); }

qint64 CameraFrame::readerDecodes() { return viaReader.load(); }
