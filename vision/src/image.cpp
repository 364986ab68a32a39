/*
 * Wraps OpenCV matrices as iconic objects and converts byte images to and from packed pixel
 * buffers whose channel order is a format of one to four letters. An object keeps its matrix
 * behind a shared pointer, and an empty matrix leaves it null so mat() throws. interleave sizes an
 * aligned buffer and hands it to interleaveInto; that function and fromInterleaved each try a
 * plain copy, then an OpenCV colour conversion for common orders, then a general channel shuffle.
 */
#include "vision/image.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/error.h"

namespace vision {

Object::Object(const cv::Mat& m)
{
    // An empty matrix leaves pixels null; the size accessors below then report zero and mat()
    // throws.
    if (!m.empty())
        pixels = std::make_shared<const cv::Mat>(m);
}

const cv::Mat& Object::mat() const
{
    if (!pixels)
        throw OperatorError("the iconic object holds no image");
    return *pixels;
}

std::string Image::type() const
{
    if (!pixels)
        return {};
    switch (pixels->depth()) {
    case CV_8U: return "byte";
    case CV_8S: return "int1";
    case CV_16U: return "uint2";
    case CV_16S: return "int2";
    case CV_32S: return "int4";
    case CV_32F: return "real";
    case CV_64F: return "real8";
    default: return "unknown";
    }
}

int Image::channels() const { return pixels ? pixels->channels() : 0; }
int Image::width() const { return pixels ? pixels->cols : 0; }
int Image::height() const { return pixels ? pixels->rows : 0; }

const std::uint8_t* Image::pointer1(std::size_t* rowBytes) const
{
    // The pointer is into the held matrix and stays valid while these pixels live; rows may be
    // padded, hence rowBytes from step.
    const cv::Mat& m = mat();
    if (m.channels() != 1)
        throw OperatorError("a pixel pointer needs a one-channel image, this one has " +
                            std::to_string(m.channels()));
    if (rowBytes)
        *rowBytes = m.step[0];
    return m.data;
}

namespace {

// A format letter's source channel: 0..2 for r, g, b; -1 for a filler byte.
int formatChannel(char letter)
{
    switch (letter) {
    case 'r': return 0;
    case 'g': return 1;
    case 'b': return 2;
    case 'x': case 'a': return -1;
    default: throw OperatorError(std::string("unknown pixel format letter '") + letter + "'");
    }
}

// Each letter becomes its source channel; e.g. "bgrx" gives {2, 1, 0, -1}.
std::vector<int> parseFormat(const std::string& format)
{
    if (format.empty() || format.size() > 4)
        throw OperatorError("pixel format \"" + format + "\" must have one to four letters");
    std::vector<int> map;
    for (char c : format)
        map.push_back(formatChannel(c));
    return map;
}

// OpenCV's own conversions for the common orders; they are several times faster than a
// general channel shuffle.
int fastPackCode(const std::string& format, int channels, std::uint8_t alpha)
{
    if (channels == 1) {
        // All colour letters take the grey value, so only the filler's place matters.
        const std::vector<int> map = parseFormat(format);
        // For grey input only formats whose first three letters are colours fit, with a fourth
        // filler only when alpha is 255; e.g. "bgr" uses GRAY2RGB, "xrgb" falls through to the
        // shuffle.
        const bool colourFirst = map.size() >= 3 && map[0] >= 0 && map[1] >= 0 && map[2] >= 0;
        if (colourFirst && map.size() == 3)
            return cv::COLOR_GRAY2RGB;
        if (colourFirst && map.size() == 4 && map[3] < 0 && alpha == 255)
            return cv::COLOR_GRAY2RGBA;
        return -1;
    }
    if (format == "bgr")
        return cv::COLOR_RGB2BGR;
    // These conversions write 255 into the added fourth channel, so they fit only when the
    // requested alpha is 255.
    if (alpha == 255 && (format == "rgbx" || format == "rgba"))
        return cv::COLOR_RGB2RGBA;
    if (alpha == 255 && (format == "bgrx" || format == "bgra"))
        return cv::COLOR_RGB2BGRA;
    return -1;
}

int fastUnpackCode(const std::string& format)
{
    if (format == "bgr") return cv::COLOR_BGR2RGB;
    if (format == "rgbx" || format == "rgba") return cv::COLOR_RGBA2RGB;
    if (format == "bgrx" || format == "bgra") return cv::COLOR_BGRA2RGB;
    return -1;
}

}  // namespace

void Image::interleaveInto(std::uint8_t* dst, std::size_t dstRowBytes, const std::string& format,
                           std::uint8_t alpha) const
{
    const cv::Mat& src = mat();
    if (src.depth() != CV_8U)
        throw OperatorError("only byte images can be interleaved, not " + type());
    if (src.channels() != 1 && src.channels() != 3)
        throw OperatorError("only one or three channels can be interleaved, not " + std::to_string(src.channels()));
    const std::vector<int> map = parseFormat(format);
    const int n = int(map.size());
    // Each target row must hold width times letter count bytes; e.g. 640 pixels as "rgbx" need at
    // least 2560.
    if (!dst || dstRowBytes < std::size_t(src.cols) * n)
        throw OperatorError("the target rows cannot hold the interleaved pixels");

    // The header wraps the caller's buffer without copying, so every path below writes straight
    // into dst.
    cv::Mat out(src.rows, src.cols, CV_8UC(n), dst, dstRowBytes);
    if (src.channels() == 3 && format == "rgb") {
        src.copyTo(out);
        return;
    }
    if (int code = fastPackCode(format, src.channels(), alpha); code >= 0) {
        cv::cvtColor(src, out, code);  // writes into `out`: same size and type, no reallocation
        return;
    }
    // Filler places keep alpha; fromTo holds source and target channel pairs, and grey input feeds
    // channel 0 to every colour letter.
    out.setTo(cv::Scalar::all(alpha));
    std::vector<int> fromTo;
    for (int i = 0; i < n; ++i)
        if (map[i] >= 0) {
            fromTo.push_back(src.channels() == 1 ? 0 : map[i]);
            fromTo.push_back(i);
        }
    if (!fromTo.empty())
        cv::mixChannels(&src, 1, &out, 1, fromTo.data(), fromTo.size() / 2);
}

Image::Packed Image::interleave(const std::string& format, std::size_t rowAlign, std::uint8_t alpha) const
{
    const cv::Mat& src = mat();
    const std::size_t n = parseFormat(format).size();
    const std::size_t align = rowAlign < 1 ? 1 : rowAlign;
    Packed packed;
    packed.width = src.cols;
    packed.height = src.rows;
    // Rows round up to the alignment; e.g. 10 pixels of "rgb" with rowAlign 4 give 30 bytes,
    // padded to 32. A rowAlign of 0 counts as 1.
    packed.rowBytes = (src.cols * n + align - 1) / align * align;
    packed.bytes.assign(packed.rowBytes * src.rows, 0);
    interleaveInto(packed.bytes.data(), packed.rowBytes, format, alpha);
    return packed;
}

Image Image::fromInterleaved(const std::uint8_t* data, const std::string& format, int width, int height,
                             std::size_t rowBytes)
{
    const std::vector<int> map = parseFormat(format);
    const int n = int(map.size());
    if (!data || width <= 0 || height <= 0 || rowBytes < std::size_t(width) * n)
        throw OperatorError("packed pixels of " + std::to_string(width) + " x " + std::to_string(height) +
                            " with rows of " + std::to_string(rowBytes) + " bytes do not fit format \"" +
                            format + "\"");
    // r, g and b must each appear exactly once, so "rrgb" or "rgx" is refused and at most one
    // filler remains.
    for (int c = 0; c < 3; ++c)
        if (std::count(map.begin(), map.end(), c) != 1)
            throw OperatorError("pixel format \"" + format + "\" must name r, g and b once each");

    // The header only reads from `data`; every path below writes into a new matrix.
    const cv::Mat src(height, width, CV_8UC(n), const_cast<std::uint8_t*>(data), rowBytes);
    cv::Mat rgb;
    if (format == "rgb") {
        rgb = src.clone();
    } else if (int code = fastUnpackCode(format); code >= 0) {
        cv::cvtColor(src, rgb, code);
    } else {
        rgb.create(height, width, CV_8UC3);
        std::vector<int> fromTo;
        // Pairs here run from packed position to RGB channel, the reverse of interleaveInto, with
        // fillers skipped.
        for (int i = 0; i < n; ++i)
            if (map[i] >= 0) {
                fromTo.push_back(i);
                fromTo.push_back(map[i]);
            }
        cv::mixChannels(&src, 1, &rgb, 1, fromTo.data(), fromTo.size() / 2);
    }
    // The result is always three-channel RGB bytes, whatever the format's fourth letter.
    return Image(rgb);
}

}  // namespace vision
