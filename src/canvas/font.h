// Typefaces for the canvas: a registry of faces by family and weight, the per-character fallback face,
// and HarfBuzz shaping with a cache of shaped texts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace zk {

class Face;

// A font as the drawing code names it: a face and a size in current units.
struct Font {
  const Face* face = nullptr;  // null: the fallback face
  double size = 10;
  bool synthBold = false;  // asked for a weight of 600 or more that the family lacks
  bool boldAsked = false;  // asked for a weight of 600 or more: fallback glyphs are emboldened to match

  bool operator==(const Font&) const = default;
};

// One glyph of a shaped text; positions in ems, so one shaping serves every size.
struct ShapedGlyph {
  uint32_t index;     // glyph id in `face`
  float x, y;         // pen position, ems, without letter spacing
  uint32_t chars;     // characters before this glyph's cluster: the letter spacing it is shifted by
  const Face* face;   // the requested face or the fallback face
};

struct Shaped {
  std::vector<ShapedGlyph> glyphs;
  double advance = 0;  // ems
  int chars = 0;       // characters (combining marks belong to their base)
  bool fallback = false;
};

class Face {
 public:
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  const std::string& family() const { return family_; }
  int weight() const { return weight_; }
  bool hasGlyph(uint32_t codepoint) const;

  // The em box around the alphabetic baseline, in ems: ascent above plus descent below is 1.
  double emAscent() const { return emAsc_; }
  double emDescent() const { return emDesc_; }
  // Largest ink extents of any glyph, in ems (for bounding boxes).
  double inkAscent() const { return inkAsc_; }
  double inkDescent() const { return inkDesc_; }

  cairo_font_face_t* cairoFace(bool synthBold) const;

  // Shapes text in this face, with fallback runs where it lacks a glyph. The result stays valid until
  // the next call on this thread. Ligatures are turned off for letter-spaced text, as CSS asks.
  const Shaped& shape(std::string_view text, bool ligatures = true) const;

  struct Impl;

 private:
  friend struct FaceMaker;
  Face() = default;
  std::string family_;
  int weight_ = 400;
  double emAsc_ = 0.8, emDesc_ = 0.2, inkAsc_ = 1, inkDesc_ = 0.3;
  std::unique_ptr<Impl> impl_;
};

namespace fonts {

// Registers font file bytes under a family and weight (400 normal); false with `error` set when the
// bytes are not a font. Registration happens at start-up, before any drawing thread runs.
bool add(std::string_view family, int weight, std::vector<uint8_t> bytes, std::string* error = nullptr);

// The face that supplies characters the requested face lacks, and the default font's face.
bool setFallback(std::vector<uint8_t> bytes, std::string* error = nullptr);
const Face* fallback();

// The registered face of that family nearest the weight (CSS matching); the fallback face for an
// unknown family. A weight of 600 or more over a lighter face is emboldened.
Font font(std::string_view family, int weight, double size);

}  // namespace fonts

}  // namespace zk
