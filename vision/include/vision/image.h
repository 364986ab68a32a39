#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace vision {

// An iconic object: what procedures take and give besides control tuples. It holds nothing or
// one image. Copies share the pixels, which nobody changes after the image is made, so passing
// objects around never copies a frame.
class Object
{
public:
    Object() = default;
    explicit Object(const cv::Mat& pixels);

    bool isInitialized() const { return bool(pixels); }
    // No other object shares these pixels.
    bool soleHolder() const { return pixels && pixels.use_count() == 1; }
    std::size_t count() const { return pixels ? 1 : 0; }
    // The pixels; throws OperatorError when the object holds none.
    const cv::Mat& mat() const;

protected:
    std::shared_ptr<const cv::Mat> pixels;
};

// An image object. Pixels are interleaved; a colour image has three channels in the order red,
// green, blue (not OpenCV's usual blue first). One-channel images are grey.
class Image : public Object
{
public:
    Image() = default;
    Image(const Object& object) : Object(object) {}
    explicit Image(const cv::Mat& m) : Object(m) {}

    // The pixel type: "byte", "int1", "uint2", "int2", "int4", "real", "real8"; "" when empty.
    std::string type() const;
    int channels() const;
    int width() const;
    int height() const;

    // First pixel of a one-channel image and the length of its rows in bytes; throws
    // OperatorError for an empty or multi-channel image.
    const std::uint8_t* pointer1(std::size_t* rowBytes = nullptr) const;

    // Packs a byte image into rows of whole pixels in the given order. `format` names one byte
    // per letter: 'r', 'g', 'b' take that channel (all three take the grey of a one-channel
    // image), 'x' and 'a' are filled with `alpha`. Rows are padded to a multiple of `rowAlign`
    // bytes (1 packs them tightly; 4 gives the rows of Qt's images).
    struct Packed
    {
        std::vector<std::uint8_t> bytes;
        int width = 0;
        int height = 0;
        std::size_t rowBytes = 0;
    };
    Packed interleave(const std::string& format, std::size_t rowAlign = 4, std::uint8_t alpha = 255) const;
    // The same into memory the caller owns: height rows of dstRowBytes each (checked to hold a row).
    void interleaveInto(std::uint8_t* dst, std::size_t dstRowBytes, const std::string& format,
                        std::uint8_t alpha = 255) const;

    // Builds a colour byte image from packed pixels (format letters as above; 'x'/'a' bytes are
    // skipped). The pixels are copied: the caller may free `data` afterwards.
    static Image fromInterleaved(const std::uint8_t* data, const std::string& format, int width,
                                 int height, std::size_t rowBytes);
};

}  // namespace vision
