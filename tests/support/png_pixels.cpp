/*
 * Decodes a PNG held in memory into 8-bit RGB rows for tests. read_png_pixels walks the chunks
 * after the signature: it takes the size and format from IHDR, joins every IDAT payload in order,
 * and stops at IEND. It then inflates the joined data into a buffer sized exactly for height rows
 * of one filter byte plus width × channels bytes, and undoes each row's filter against the row
 * above. Only colour types 2 and 6 at depth 8 without interlace are accepted, and alpha is
 * dropped. Any other form, a cut-off chunk or data of the wrong inflated size gives std::nullopt.
 */
#include "png_pixels.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// Reads four bytes as an unsigned big-endian number, the byte order of PNG chunk lengths and IHDR
// fields: 0x00 0x00 0x01 0x02 gives 258. The caller must ensure at + 3 is inside bytes.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// out must already have the exact decoded size: success needs the stream to end (Z_STREAM_END) and
// to fill out completely, so both too little data and too much data fail.
bool inflate_all(const std::string& compressed, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

// Paeth predictor over left (a), above (b) and upper-left (c); ties prefer a, then b. Example
// a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c (15) is chosen.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::optional<PngPixels> read_png_pixels(const std::string& bytes) {
    // 33 bytes is the 8-byte signature plus an IHDR chunk: 4 length, 4 type, 13 data, 4 CRC.
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return std::nullopt;
    }
    PngPixels pixels;
    int channels = 0;
    std::string compressed;
    bool ended = false;
    // Each chunk takes 12 bytes besides its data (length, type, CRC). The CRC is skipped, not
    // checked. Types other than IHDR, IDAT and IEND are passed over.
    for (std::size_t at = 8; at + 12 <= bytes.size() && !ended;) {
        const std::uint32_t length = big_endian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) {
            return std::nullopt;
        }
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            pixels.width = static_cast<int>(big_endian(bytes, data));
            pixels.height = static_cast<int>(big_endian(bytes, data + 4));
            const int depth = static_cast<unsigned char>(bytes[data + 8]);
            const int colour = static_cast<unsigned char>(bytes[data + 9]);
            const int interlace = static_cast<unsigned char>(bytes[data + 12]);
            // Colour type 2 is RGB and 6 is RGBA. Anything else leaves channels at 0 and is
            // refused.
            channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || interlace != 0 || pixels.width <= 0 ||
                pixels.height <= 0 || pixels.width > 20000 || pixels.height > 20000) {
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            compressed += bytes.substr(data, length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || channels == 0) {
        return std::nullopt;
    }
    const std::size_t stride = static_cast<std::size_t>(pixels.width) * channels;
    // Every row is preceded by its filter byte. For example, a width-2 RGBA image has a stride of
    // 8 and 9 raw bytes per row.
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(pixels.height));
    if (!inflate_all(compressed, raw)) {
        return std::nullopt;
    }
    // The row above the first row counts as all zeros, as the filters require.
    std::vector<std::uint8_t> previous(stride, 0);
    std::vector<std::uint8_t> row(stride);
    pixels.rgb.reserve(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* line = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the same channel one pixel to the left in the row being rebuilt, c is that
            // pixel in the row above, and both are 0 in the first pixel.
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
            const int predictor = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : 0;
            if (filter > 4) {
                return std::nullopt;
            }
            // The sum wraps modulo 256, which is how PNG filters are undone.
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
        }
        for (int x = 0; x < pixels.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                // Only the first three channels are copied, so RGBA loses its alpha.
                pixels.rgb.push_back(row[static_cast<std::size_t>(x) * channels + k]);
            }
        }
        previous = row;
    }
    return pixels;
}
