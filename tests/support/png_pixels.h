/*
 * Decodes a PNG held in memory: one walk over the chunks takes the size from IHDR and joins the
 * IDAT data, zlib inflates the result, and each row is unfiltered and reduced to opaque RGB. A
 * refused file gives width 0 and no pixels, so check the size before calling at().
 */
#pragma once
// The pixels of a PNG file as PLplot's cairo device writes it: 8 bits per
// sample, RGB or RGBA, not interlaced. Enough to compare two pictures pixel
// by pixel in tests; anything else is refused (an empty picture).
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tamber::testing {

struct PngPixels {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> rgb;  // row by row from the top; RGBA is put on white
  // Needs 0 <= x < width and 0 <= y < height; in a picture 4 wide, (1, 2) is entry 2 * 4 + 1 = 9.
  const std::array<std::uint8_t, 3>& at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

inline PngPixels decodePng(const std::string& file) {
  // PNG numbers are stored high byte first. The cast to uint8_t keeps a signed char from spreading
  // its sign bits.
  auto word = [&](std::size_t at) {
    return (std::uint32_t{static_cast<std::uint8_t>(file[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(file[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(file[at + 2])} << 8) | static_cast<std::uint8_t>(file[at + 3]);
  };
  PngPixels picture;
  if (file.size() < 33 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return picture;
  std::string compressed;
  int channels = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = word(at);
    const std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return {};
    if (type == "IHDR") {
      picture.width = static_cast<int>(word(at + 8));
      picture.height = static_cast<int>(word(at + 12));
      const int depth = static_cast<std::uint8_t>(file[at + 16]);
      const int colourType = static_cast<std::uint8_t>(file[at + 17]);
      const int interlace = static_cast<std::uint8_t>(file[at + 20]);
      channels = colourType == 2 ? 3 : colourType == 6 ? 4 : 0;
      if (depth != 8 || channels == 0 || interlace != 0) return {};
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream, so they are joined before inflating.
      compressed += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(channels);
  // Each row has a filter byte before its samples: 2 x 3 pixels in RGB need (6 + 1) * 3 = 21
  // bytes.
  std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(picture.height));
  uLongf size = static_cast<uLongf>(raw.size());
  if (channels == 0 || uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                                  static_cast<uLong>(compressed.size())) != Z_OK ||
      size != raw.size()) {
    return {};
  }
  // Undo the filters of every row (None, Sub, Up, Average, Paeth, as PNG defines them).
  std::vector<std::uint8_t> prior(stride, 0), row(stride);
  picture.rgb.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* line = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the one above, c the one above a; outside
      // the picture they count as 0.
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - static_cast<std::size_t>(channels)] : 0;
      const int b = prior[i];
      const int c = i >= static_cast<std::size_t>(channels) ? prior[i - static_cast<std::size_t>(channels)] : 0;
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      // Paeth takes the neighbour nearest to a + b - c, ties going to a, then b: a = 10, b = 20, c
      // = 12 give p = 18 and distances 8, 2, 6, so b.
      if (filter == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predicted);
    }
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
      const int alpha = channels == 4 ? p[3] : 255;
      std::array<std::uint8_t, 3> colour{};
      // Blends over white: a sample of 0 with alpha 128 becomes 255 * 127 / 255 = 127.
      for (int k = 0; k < 3; ++k) colour[k] = static_cast<std::uint8_t>((p[k] * alpha + 255 * (255 - alpha)) / 255);
      picture.rgb.push_back(colour);
    }
    prior.swap(row);
  }
  return picture;
}

}  // namespace tamber::testing
