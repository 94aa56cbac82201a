/*
 * Turns decoded video frames upright by applying a track's preferred transform when it is an exact
 * quarter or half turn. Each 4-byte pixel is copied to its turned position in a new buffer of the
 * same size. Any other transform, and an empty frame, return the frame unchanged.
 */
#include "platform/media/AssetTrack.hpp"

#include <cmath>
#include <cstring>

namespace plat {

Image imageApplyingPreferredTransform(const Image& frame, const AffineTransform& transform)
{
    // Only exact ±1 entries count, and the translation is ignored. For example, a = 0, b = 1, c =
    // -1, d = 0 is a quarter turn, while a scaled or skewed matrix is neither.
    const bool quarter = transform.a == 0 && transform.d == 0 && std::abs(transform.b) == 1 && transform.c == -transform.b;
    const bool half = transform.a == -1 && transform.d == -1 && transform.b == 0 && transform.c == 0;
    if (frame.isEmpty() || !(quarter || half))
        return frame;
    const int width = frame.pixelWidth();
    const int height = frame.pixelHeight();
    const int turnedWidth = quarter ? height : width;
    const int turnedHeight = quarter ? width : height;
    // Each pixel goes through the turn; the offsets put the turned frame
    // back at the origin whatever translation the transform carries.
    const int a = int(transform.a), b = int(transform.b), c = int(transform.c), d = int(transform.d);
    // A negative coefficient makes the turned coordinate run negative, so it is shifted by the far
    // edge. For a 4×2 frame with b = 1 and c = -1, the turned frame is 2×4 and offsetX is 1. Pixel
    // (3,1) then lands at toX = -1 + 1 = 0 and toY = 3.
    const int offsetX = a < 0 || c < 0 ? turnedWidth - 1 : 0;
    const int offsetY = b < 0 || d < 0 ? turnedHeight - 1 : 0;
    const Data& source = frame.pixels();
    Data turned(source.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int toX = a * x + c * y + offsetX;
            const int toY = b * x + d * y + offsetY;
            std::memcpy(turned.data() + (std::size_t(toY) * std::size_t(turnedWidth) + std::size_t(toX)) * 4,
                source.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4, 4);
        }
    }
    return Image(turnedWidth, turnedHeight, frame.layout(), std::move(turned), frame.scale(), frame.orientation());
}

}
