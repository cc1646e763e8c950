// Token file parsing and typeface registration.
#include "render/tokens.h"

#include <nlohmann/json.hpp>

#include "assets/assets.h"

namespace zk {

// Turns the JSON colour tokens into this global and registers the font files, keeping the face
// pointers that FD() and FU() hand out. The short names in the header are references into this
// object, so they show the loaded colours as soon as loadTokens() assigns it. Both loaders have to
// succeed before drawing: until then the colours are defaults and the two font helpers return a
// null face.
Tokens tokens;

namespace {

using nlohmann::json;

// Token values are not validated: a colour text that does not parse reads as transparent.
Color col(const json& j, const char* key) {
  // A missing key throws, as does a value that is not a string below; loadTokens() turns either
  // into its error text.
  const json& v = j.at(key);
  Color c;
  parseColor(v.get<std::string>(), c);
  return c;
}

Palette palette(const json& j) {
  // Filled by position, so the order must follow the fields of Palette; two swapped colours would
  // still compile.
  return {col(j, "bg"),          col(j, "bgDeep"),    col(j, "surface"),   col(j, "primary"),
          col(j, "primaryStrong"), col(j, "primarySoft"), col(j, "accent"), col(j, "accentSoft"),
          col(j, "text"),        col(j, "textMuted"), col(j, "outline")};
}

ColorPair pair(const json& j, const char* key) {
  const json& a = j.at(key);
  Color c0, c1;
  parseColor(a.at(0).get<std::string>(), c0);
  parseColor(a.at(1).get<std::string>(), c1);
  return {c0, c1};
}

GradientSet gradients(const json& j) { return {pair(j, "primary"), pair(j, "accent"), pair(j, "bg")}; }

struct Faces {
  const Face* michroma = nullptr;
  const Face* rajdhani500 = nullptr;
  const Face* rajdhani600 = nullptr;
};
Faces faces;

}  // namespace

bool loadTokens(std::string_view text, std::string& error) {
  try {
    json j = json::parse(text);
    // Built aside, so that an exception halfway leaves the global untouched.
    Tokens t;
    t.palette = palette(j.at("palette"));
    t.gradients = gradients(j.at("gradients"));
    t.warm = gradients(j.at("warm"));
    const json& rb = j.at("rainbow");
    // Fewer than eight families throw at rb.at(i); further ones are ignored.
    for (size_t i = 0; i < t.rainbow.size(); i++) {
      const json& f = rb.at(i);
      t.rainbow[i] = {col(f, "seed"), col(f, "light"), col(f, "dark"), col(f, "base"), col(f, "soft")};
    }
    const json& hud = j.at("hud");
    t.hud.palette = palette(hud.at("palette"));
    t.hud.gradients = gradients(hud.at("gradients"));
    t.hud.orange = col(hud, "orange");
    t.hud.green = col(hud, "green");
    t.hud.red = col(hud, "red");
    tokens = t;
    return true;
  } catch (const json::exception& e) {
    error = std::string("rive/tokens.json: ") + e.what();
    return false;
  }
}

bool loadTokens(std::string& error) {
  assets::Result r = assets::get("/rive/tokens.json");
  if (!r) {
    error = r.error.empty() ? "rive/tokens.json: cannot be read" : r.error;
    return false;
  }
  return loadTokens(r.text(), error);
}

bool loadTypefaces(std::string& error) {
  // Set only at the very end, so a call after a failure starts again from the fallback face.
  static bool done = false;
  if (done) return true;
  struct File {
    const char* family;
    int weight;
    const char* path;
  };
  static constexpr File FILES[] = {
      {"Audiowide", 400, "/fonts/Audiowide-Regular.ttf"},
      {"Michroma", 400, "/fonts/Michroma-Regular.ttf"},
      {"Rajdhani", 500, "/fonts/Rajdhani-Medium.ttf"},
      {"Rajdhani", 600, "/fonts/Rajdhani-SemiBold.ttf"},
      {"InterZK", 400, "/fonts/inter.ttf"},
      {"InterZK", 600, "/fonts/inter-semibold.ttf"},
  };
  assets::Result fb = assets::get("/fonts/DejaVuSans.ttf");
  // The comma stores the message first and then returns false.
  if (!fb) return error = fb.error, false;
  if (!fonts::setFallback(std::move(fb.data), &error)) return false;
  for (const File& f : FILES) {
    assets::Result r = assets::get(f.path);
    if (!r) return error = r.error, false;
    if (!fonts::add(f.family, f.weight, std::move(r.data), &error)) return false;
  }
  // The size 1 is arbitrary: only the face pointer is kept, which spares FD() and FU() a lookup by
  // name.
  faces.michroma = fonts::font("Michroma", 400, 1).face;
  faces.rajdhani500 = fonts::font("Rajdhani", 500, 1).face;
  faces.rajdhani600 = fonts::font("Rajdhani", 600, 1).face;
  done = true;
  return true;
}

Font FD(double px) { return {faces.michroma, px, false}; }

// There are two faces to choose from: 400 gives the 500 face, and 700 the 600 one.
Font FU(double px, int w) { return {w <= 500 ? faces.rajdhani500 : faces.rajdhani600, px, false}; }

}  // namespace zk
