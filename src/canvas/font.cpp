// Face registry, fallback runs and HarfBuzz shaping with a per-thread cache.
#include "canvas/font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zk {

struct Face::Impl {
  std::vector<uint8_t> bytes;  // FreeType and HarfBuzz read straight from these
  FT_Face ft = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;  // scaled to font units
  double upem = 1000;
  cairo_font_face_t* cairo = nullptr;
  mutable cairo_font_face_t* cairoBold = nullptr;
  mutable std::once_flag boldOnce;
};

namespace {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

struct Registry {
  std::vector<Face*> faces;  // never freed: Cairo's font caches may outlive any owner we could name
  Face* fallback = nullptr;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Combining marks, joiners and variation selectors stay in the run (and the character) before them.
bool joinsPrevious(uint32_t cp) {
  if (cp == 0x200D || cp == 0x200C || (cp >= 0xFE00 && cp <= 0xFE0F)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Decodes one UTF-8 sequence at s[i]; malformed bytes come out as U+FFFD, one byte each.
uint32_t decode(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    i++;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; k++) {
    if ((b(i + k) & 0xC0) != 0x80) {
      i++;
      return 0xFFFD;
    }
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

struct SvHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct FaceMaker {
  static Face* make(std::string_view family, int weight, std::vector<uint8_t> bytes, std::string* error) {
    auto fail = [&](const char* what) -> Face* {
      if (error) *error = std::string(family) + ": " + what;
      return nullptr;
    };
    if (bytes.empty()) return fail("no font data");
    Face* f = new Face;
    f->family_ = family;
    f->weight_ = weight;
    f->impl_ = std::make_unique<Face::Impl>();
    Face::Impl& m = *f->impl_;
    m.bytes = std::move(bytes);
    if (FT_New_Memory_Face(library(), m.bytes.data(), FT_Long(m.bytes.size()), 0, &m.ft) != 0) {
      delete f;
      return fail("not a font file");
    }
    m.blob = hb_blob_create(reinterpret_cast<const char*>(m.bytes.data()), unsigned(m.bytes.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    m.hbFace = hb_face_create(m.blob, 0);
    m.hbFont = hb_font_create(m.hbFace);  // HarfBuzz's own OpenType functions, not FreeType's
    m.upem = hb_face_get_upem(m.hbFace);
    hb_font_set_scale(m.hbFont, int(m.upem), int(m.upem));
    m.cairo = cairo_ft_font_face_create_for_ft_face(m.ft, FT_LOAD_NO_HINTING);

    // The em box: typographic ascender and descender, else the horizontal header's.
    double a = m.ft->ascender, d = m.ft->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m.ft, FT_SFNT_OS2));
        os2 && os2->sTypoAscender - os2->sTypoDescender > 0) {
      a = os2->sTypoAscender, d = os2->sTypoDescender;
    }
    if (a - d > 0) f->emAsc_ = a / (a - d), f->emDesc_ = -d / (a - d);
    f->inkAsc_ = std::max(0.0, m.ft->bbox.yMax / m.upem);
    f->inkDesc_ = std::max(0.0, -m.ft->bbox.yMin / m.upem);
    return f;
  }
};

Face::~Face() {
  if (!impl_) return;
  if (impl_->cairoBold) cairo_font_face_destroy(impl_->cairoBold);
  if (impl_->cairo) cairo_font_face_destroy(impl_->cairo);
  hb_font_destroy(impl_->hbFont);
  hb_face_destroy(impl_->hbFace);
  hb_blob_destroy(impl_->blob);
  if (impl_->ft) FT_Done_Face(impl_->ft);
}

bool Face::hasGlyph(uint32_t cp) const {
  hb_codepoint_t g;
  return hb_font_get_nominal_glyph(impl_->hbFont, cp, &g) && g != 0;
}

cairo_font_face_t* Face::cairoFace(bool synthBold) const {
  if (!synthBold) return impl_->cairo;
  std::call_once(impl_->boldOnce, [&] {
    impl_->cairoBold = cairo_ft_font_face_create_for_ft_face(impl_->ft, FT_LOAD_NO_HINTING);
    cairo_ft_font_face_set_synthesize(impl_->cairoBold, CAIRO_FT_SYNTHESIZE_BOLD);
  });
  return impl_->cairoBold;
}

namespace {

// Shaped texts by key, four ways per set, least recently used way replaced. Every slot keeps the room it
// was given, so once warm a text that changes every frame (a clock, a position) is shaped into reused
// buffers and allocates nothing; references stay valid until their slot is taken by a later miss.
class ShapeCache {
 public:
  static constexpr size_t SETS = 256, WAYS = 4, KEY_ROOM = 64, GLYPH_ROOM = 48;
  struct Slot {
    std::string key;
    Shaped shaped;
    uint64_t used = 0;  // 0: empty
  };

  ShapeCache() : slots_(SETS * WAYS) {
    for (Slot& s : slots_) s.key.reserve(KEY_ROOM), s.shaped.glyphs.reserve(GLYPH_ROOM);
  }

  // The slot holding key, or the one to fill for it (hit false).
  Slot& find(std::string_view key, bool& hit) {
    Slot* set = &slots_[(SvHash{}(key) % SETS) * WAYS];
    Slot* oldest = set;
    ++clock_;
    for (size_t w = 0; w < WAYS; ++w) {
      Slot& s = set[w];
      if (s.used && s.key == key) {
        s.used = clock_, hit = true;
        return s;
      }
      if (s.used < oldest->used) oldest = &s;
    }
    hit = false;
    oldest->key.assign(key);
    oldest->used = clock_;
    return *oldest;
  }

 private:
  std::vector<Slot> slots_;
  uint64_t clock_ = 0;
};

}  // namespace

const Shaped& Face::shape(std::string_view text, bool ligatures) const {
  thread_local ShapeCache cache;
  thread_local std::string key = [] {
    std::string k;
    k.reserve(ShapeCache::KEY_ROOM);
    return k;
  }();
  // Per character: its byte offset, its index among characters, and which face draws it.
  struct Cp {
    uint32_t byte, charIndex;
    const Face* face;
  };
  thread_local std::vector<Cp> cps;
  // Freed when its thread ends: drawing threads come and go with their hosts.
  struct Buffer {
    hb_buffer_t* b = hb_buffer_create();
    ~Buffer() { hb_buffer_destroy(b); }
  };
  thread_local Buffer held;
  hb_buffer_t* buf = held.b;
  static const hb_feature_t NO_LIGATURES[] = {
      {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
      {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
      {HB_TAG('d', 'l', 'i', 'g'), 0, 0, ~0u},
  };

  // Key: face address, ligature flag, text; built in a reused buffer so a hit allocates nothing.
  key.assign(reinterpret_cast<const char*>(this), sizeof(this));
  key.push_back(ligatures ? 'L' : 'l');
  key.append(text);
  bool hit = false;
  ShapeCache::Slot& slot = cache.find(key, hit);
  if (hit) return slot.shaped;

  Shaped& out = slot.shaped;
  out.glyphs.clear();
  out.advance = 0, out.chars = 0, out.fallback = false;
  const Face* fb = registry().fallback;
  cps.clear();
  int chars = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t at = uint32_t(i);
    uint32_t cp = decode(text, i);
    bool joins = !cps.empty() && joinsPrevious(cp);
    const Face* face = this;
    if (joins) face = cps.back().face;
    else if (fb && fb != this && !hasGlyph(cp) && fb->hasGlyph(cp)) face = fb;
    if (!joins) chars++;
    cps.push_back({at, uint32_t(chars - 1), face});
  }
  out.chars = chars;

  double pen = 0;  // ems
  for (size_t r = 0; r < cps.size();) {
    size_t e = r + 1;
    while (e < cps.size() && cps[e].face == cps[r].face) e++;
    const Face* face = cps[r].face;
    uint32_t from = cps[r].byte, to = e < cps.size() ? cps[e].byte : uint32_t(text.size());
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), from, int(to - from));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(face->impl_->hbFont, buf, ligatures ? nullptr : NO_LIGATURES, ligatures ? 0 : 3);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    double em = 1.0 / face->impl_->upem;
    for (unsigned k = 0; k < n; k++) {
      // Characters before the cluster: find the cluster's byte among the run's characters.
      uint32_t cl = info[k].cluster;
      auto it = std::lower_bound(cps.begin() + r, cps.begin() + e, cl, [](const Cp& c, uint32_t b) { return c.byte < b; });
      uint32_t ci = it == cps.begin() + e ? cps[e - 1].charIndex : it->charIndex;
      out.glyphs.push_back({info[k].codepoint, float(pen + pos[k].x_offset * em), float(-pos[k].y_offset * em), ci, face});
      pen += pos[k].x_advance * em;
    }
    if (face != this) out.fallback = true;
    r = e;
  }
  out.advance = pen;
  return out;
}

namespace fonts {

bool add(std::string_view family, int weight, std::vector<uint8_t> bytes, std::string* error) {
  Face* f = FaceMaker::make(family, weight, std::move(bytes), error);
  if (f) registry().faces.push_back(f);
  return f != nullptr;
}

bool setFallback(std::vector<uint8_t> bytes, std::string* error) {
  Face* f = FaceMaker::make("fallback", 400, std::move(bytes), error);
  if (f) registry().fallback = f;
  return f != nullptr;
}

const Face* fallback() { return registry().fallback; }

Font font(std::string_view family, int weight, double size) {
  // CSS weight matching: 400–500 looks up to 500 first, lighter asks look down, bolder ones up.
  const Face* best = nullptr;
  auto rank = [&](int w) {
    int d = std::abs(w - weight);
    bool preferred;
    if (weight >= 400 && weight <= 500) preferred = w >= weight && w <= 500;
    else if (weight < 400) preferred = w <= weight;
    else preferred = w >= weight;
    return preferred ? d : 10000 + d;
  };
  for (const Face* f : registry().faces)
    if (f->family() == family && (!best || rank(f->weight()) < rank(best->weight()))) best = f;
  Font out;
  out.face = best ? best : registry().fallback;
  out.size = size;
  out.boldAsked = weight >= 600;
  out.synthBold = out.face && out.boldAsked && out.face->weight() <= 500;
  return out;
}

}  // namespace fonts

}  // namespace zk
