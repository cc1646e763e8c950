// earthgen: makes the planet's textures. Day and night-lights maps are resampled from the NASA imagery to
// 4096 × 2048 (the night map's dim land tint pushed below the lights threshold); the cloud map is
// fractal noise sampled on the sphere, so it wraps east–west and does not stretch at the poles.
//
//   earthgen DAY.jpg NIGHT.jpg OUT_DIR   → OUT_DIR/day.jpg, night.jpg, clouds.jpg (progressive JPEG)
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Image {
  int w = 0, h = 0, comps = 3;
  std::vector<uint8_t> px;
};

Image readJpeg(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  jpeg_decompress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_decompress(&ci);
  jpeg_stdio_src(&ci, f);
  jpeg_read_header(&ci, TRUE);
  ci.out_color_space = JCS_RGB;
  jpeg_start_decompress(&ci);
  Image im{int(ci.output_width), int(ci.output_height), 3, {}};
  im.px.resize(size_t(im.w) * im.h * 3);
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = im.px.data() + size_t(ci.output_scanline) * im.w * 3;
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  std::fclose(f);
  return im;
}

void writeJpeg(const std::string& path, const Image& im, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  jpeg_stdio_dest(&ci, f);
  ci.image_width = JDIMENSION(im.w);
  ci.image_height = JDIMENSION(im.h);
  ci.input_components = im.comps;
  ci.in_color_space = im.comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  ci.optimize_coding = TRUE;
  jpeg_simple_progression(&ci);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(im.px.data()) + size_t(ci.next_scanline) * im.w * im.comps;
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// Bilinear resample of an equirectangular map: wraps east–west, clamps at the poles.
Image resample(const Image& src, int w, int h) {
  Image out{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    double sy = std::clamp((y + 0.5) * src.h / h - 0.5, 0.0, double(src.h - 1));
    int y0 = int(sy), y1 = std::min(y0 + 1, src.h - 1);
    double fy = sy - y0;
    for (int x = 0; x < w; ++x) {
      double sx = (x + 0.5) * src.w / w - 0.5;
      int x0 = int(std::floor(sx));
      double fx = sx - x0;
      x0 = (x0 % src.w + src.w) % src.w;
      int x1 = (x0 + 1) % src.w;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return double(src.px[(size_t(yy) * src.w + xx) * 3 + c]); };
        double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.px[(size_t(y) * w + x) * 3 + c] = uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
      }
    }
  }
  return out;
}

// The night map tints all land a dim blue-violet; the planet lights anything above luminance 0.14, so
// fade out everything dimmer than the tint and keep the cities.
void darkenNightTint(Image& im) {
  for (size_t i = 0; i < im.px.size(); i += 3) {
    double r = im.px[i] / 255.0, g = im.px[i + 1] / 255.0, b = im.px[i + 2] / 255.0;
    double lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double t = std::clamp((lum - 0.20) / (0.42 - 0.20), 0.0, 1.0);
    double k = t * t * (3 - 2 * t);  // smooth knee between the tint and the lights
    im.px[i] = uint8_t(std::lround(r * k * 255));
    im.px[i + 1] = uint8_t(std::lround(g * k * 255));
    im.px[i + 2] = uint8_t(std::lround(b * k * 255));
  }
}

// Classic 3-D gradient noise with a fixed permutation (deterministic output).
struct Noise {
  int p[512];
  explicit Noise(uint32_t seed) {
    for (int i = 0; i < 256; ++i) p[i] = i;
    for (int i = 255; i > 0; --i) {
      seed = seed * 1664525u + 1013904223u;
      std::swap(p[i], p[seed % uint32_t(i + 1)]);
    }
    for (int i = 0; i < 256; ++i) p[256 + i] = p[i];
  }
  static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double grad(int h, double x, double y, double z) {
    h &= 15;
    double u = h < 8 ? x : y, v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
  }
  double operator()(double x, double y, double z) const {
    int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255, Z = int(std::floor(z)) & 255;
    x -= std::floor(x), y -= std::floor(y), z -= std::floor(z);
    double u = fade(x), v = fade(y), w = fade(z);
    int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    return lerp(w,
                lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                     lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
  }
};

Image clouds(int w, int h) {
  Noise n(0x5eed), warp(0xc10d);
  Image im{w, h, 1, std::vector<uint8_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y) {
    double lat = M_PI / 2 - (y + 0.5) * M_PI / h;
    for (int x = 0; x < w; ++x) {
      double lon = (x + 0.5) * 2 * M_PI / w;
      double px = std::cos(lat) * std::cos(lon), py = std::sin(lat), pz = std::cos(lat) * std::sin(lon);
      // Domain warp gives the swirls of weather systems.
      double wx = warp(px * 2, py * 2, pz * 2), wy = warp(px * 2 + 5, py * 2 + 5, pz * 2 + 5);
      double qx = px * 3 + wx * 0.8, qy = py * 3 + wy * 0.8, qz = pz * 3;
      double v = 0, amp = 0.5, f = 1;
      for (int o = 0; o < 7; ++o, amp *= 0.5, f *= 2.03) v += amp * n(qx * f, qy * f, qz * f);
      // Cloud belts: fewer over the subtropical highs (±25°), more in the tropics and mid-latitudes.
      double deg = std::abs(lat) * 180 / M_PI;
      double belt = 0.10 * std::cos(deg / 90 * M_PI * 3.2) - 0.05;
      double c = std::clamp((v + belt + 0.14) * 2.2, 0.0, 1.0);
      c = c * c * (3 - 2 * c);
      im.px[size_t(y) * w + x] = uint8_t(std::lround(c * 255));
    }
  }
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: earthgen DAY.jpg NIGHT.jpg OUT_DIR\n");
    return 2;
  }
  try {
    std::filesystem::path out = argv[3];
    std::filesystem::create_directories(out);
    writeJpeg((out / "day.jpg").string(), resample(readJpeg(argv[1]), 4096, 2048), 90);
    Image night = resample(readJpeg(argv[2]), 4096, 2048);
    darkenNightTint(night);
    writeJpeg((out / "night.jpg").string(), night, 90);
    writeJpeg((out / "clouds.jpg").string(), clouds(2048, 1024), 88);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "earthgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
