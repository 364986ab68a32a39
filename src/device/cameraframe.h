#pragma once
// A camera frame as the camera delivered it, still compressed, and its decode into the display
// format.

#include <QByteArray>
#include <QImage>

// Decoding a full frame costs more than all else done with it, and many frames are read only to
// learn that one arrived: they stay undecoded.
struct CameraFrame
{
    QByteArray data;
    qint64 captureUs = 0; // as V4l2Camera::frameCaptureUs
    quint32 sequence = 0;
    QString camera; // the device it came from, named in the log when it is no picture

    bool isNull() const { return data.isEmpty(); }
    // The picture in the display format (32-bit RGB); a null image, logged, when the data is no picture.
    // A plain JPEG (colour or grey) is decoded by libjpeg straight into that format; anything else,
    // and any JPEG libjpeg has to complain about, goes through Qt's image reader, so the pixels
    // are always those the reader and its conversion give.
    QImage decode() const;
    // Full-size decodes so far, in this process, and those of them Qt's reader made (for measuring).
    static qint64 fullDecodes();
    static qint64 readerDecodes();
};
