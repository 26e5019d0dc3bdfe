// A PNG read back into RGB pixels (libpng's simplified API), and where a map drawn by GMT
// has its frame, for tests that look at pictures.
#pragma once

#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quendrill::testing {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
};

class PngImage {
 public:
  // False when `path` is not a PNG libpng can read.
  bool read(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    pixels_.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) == 0) {
      png_image_free(&image);
      return false;
    }
    width_ = static_cast<int>(image.width);
    height_ = static_cast<int>(image.height);
    return true;
  }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb8 at(int x, int y) const {
    const unsigned char* p = pixels_.data() + 3 * (static_cast<std::size_t>(y) * width_ + x);
    return {p[0], p[1], p[2]};
  }
  // Black lines, lettering and coastlines: every channel below 70.
  bool dark(int x, int y) const {
    const Rgb8 c = at(x, y);
    return c.r < 70 && c.g < 70 && c.b < 70;
  }
  int dark_in(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) n += dark(x, y);
    return n;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<unsigned char> pixels_;
};

// The frame of a map: the rows and columns that hold the longest dark runs of the picture
// (the frame's lines; the colour bar is shorter).
struct MapFrame {
  int left = -1, right = -1, top = -1, bottom = -1;

  explicit MapFrame(const PngImage& img) {
    auto longest = [&](int n, auto dark_at) {
      int best = 0, run = 0;
      for (int k = 0; k < n; ++k) {
        run = dark_at(k) ? run + 1 : 0;
        best = std::max(best, run);
      }
      return best;
    };
    std::vector<int> row_run(img.height()), col_run(img.width());
    for (int y = 0; y < img.height(); ++y)
      row_run[y] = longest(img.width(), [&](int x) { return img.dark(x, y); });
    for (int x = 0; x < img.width(); ++x)
      col_run[x] = longest(img.height(), [&](int y) { return img.dark(x, y); });
    const int max_row = *std::max_element(row_run.begin(), row_run.end());
    const int max_col = *std::max_element(col_run.begin(), col_run.end());
    for (int y = 0; y < img.height(); ++y) {
      if (row_run[y] <= 0.9 * max_row) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    for (int x = 0; x < img.width(); ++x) {
      if (col_run[x] <= 0.9 * max_col) continue;
      if (left < 0) left = x;
      right = x;
    }
  }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

}  // namespace quendrill::testing
