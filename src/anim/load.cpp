// Reading animation files (JSON, see docs/animation-format.md) into their definitions, checking every field.
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "anim/model.h"
#include "assets/assets.h"

namespace zk::anim {

using json = nlohmann::json;

namespace {

// Turns the JSON text of an animation file into a FileDef, or throws at the first fault with the
// place where it was found. File::load parses the text, reads the fonts and then gives each
// artboard to an ArtboardReader, which uses Reader for checked access to single fields. Within an
// artboard the order matters: nodes come first, then animations, which refer to nodes by name,
// then machines, which refer to animations by name. Names are resolved to indices here, so
// playback works with numbers. Last come the steps that need the whole artboard: the flat setup
// array, the outlines of trimmed shapes and the length of the static bottom.
constexpr double DEG = M_PI / 180;
constexpr double MAX_NUMBER = 1e9;
constexpr int MAX_DEPTH = 32;  // group nesting; the node reader and the drawing recurse

// Being a std::runtime_error, it leaves load as the kind of exception the header promises.
struct Fail : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reader of one file: `at` names the place being read, for messages.
struct Reader {
  // Leads each message, so a fault can be traced to its file.
  std::string file;

  // Joins file, place and fault, as in: paddle: artboard "main".width: expected a number.
  [[noreturn]] void fail(const std::string& at, const std::string& what) const {
    throw Fail(file + ": " + at + ": " + what);
  }

  // The result refers into `o`, so it is good only while the parsed document lives; load keeps
  // that document until it returns.
  const json& need(const json& o, const char* key, const std::string& at) const {
    if (!o.is_object()) fail(at, "expected an object");
    auto it = o.find(key);
    if (it == o.end()) fail(at, std::string("missing \"") + key + "\"");
    return *it;
  }

  // The range test is written as a negated "within", so that a NaN would fail it too.
  double num(const json& v, const std::string& at) const {
    if (!v.is_number()) fail(at, "expected a number");
    double d = v.get<double>();
    // Beyond this no size, time or angle makes sense, and the value still fits a float and a frame count.
    if (!(std::fabs(d) <= MAX_NUMBER)) fail(at, "not a number within ±1e9");
    return d;
  }
  // The fallback stands in only for an absent key. A key that is present with the wrong type, null
  // included, is an error.
  double num(const json& o, const char* key, double fallback, const std::string& at) const {
    auto it = o.find(key);
    return it == o.end() ? fallback : num(*it, at + "." + key);
  }
  std::string str(const json& v, const std::string& at) const {
    if (!v.is_string()) fail(at, "expected a text");
    return v.get<std::string>();
  }
  std::string str(const json& o, const char* key, const char* fallback, const std::string& at) const {
    auto it = o.find(key);
    return it == o.end() ? fallback : str(*it, at + "." + key);
  }
  // Only the JSON values true and false pass; 0, 1 and texts are refused.
  bool boolean(const json& o, const char* key, bool fallback, const std::string& at) const {
    auto it = o.find(key);
    if (it == o.end()) return fallback;
    if (!it->is_boolean()) fail(at + "." + key, "expected true or false");
    return it->get<bool>();
  }
  // Hands back its argument, so the check can be wrapped around a lookup.
  const json& arr(const json& v, const std::string& at) const {
    if (!v.is_array()) fail(at, "expected a list");
    return v;
  }

  Color color(const json& v, const std::string& at) const {
    Color c;
    if (!v.is_string() || !parseColor(v.get<std::string>(), c)) fail(at, "expected a colour such as \"#ff8800\"");
    return c;
  }

  // A string is a solid colour, an object a gradient. The coordinates and stops are checked before
  // the gradient takes them.
  PaintDef paint(const json& v, const std::string& at) const {
    PaintDef p;
    if (v.is_string()) {
      p.type = PaintDef::solid;
      p.color = color(v, at);
      return p;
    }
    if (!v.is_object()) fail(at, "expected a colour or a gradient");
    p.type = PaintDef::shaded;
    // "linear" is looked for first, so it wins when an object has both.
    if (v.contains("linear")) {
      const json& l = arr(v["linear"], at + ".linear");
      if (l.size() != 4) fail(at + ".linear", "expected [x0, y0, x1, y1]");
      p.gradient = Gradient::linear(num(l[0], at), num(l[1], at), num(l[2], at), num(l[3], at));
    } else if (v.contains("radial")) {
      const json& r = arr(v["radial"], at + ".radial");
      // Three numbers are short for a gradient growing from the centre: [50, 50, 30] runs from
      // radius 0 to radius 30 around (50, 50).
      if (r.size() == 3)
        p.gradient = Gradient::radial(num(r[0], at), num(r[1], at), 0, num(r[0], at), num(r[1], at), num(r[2], at));
      else if (r.size() == 6)
        p.gradient = Gradient::radial(num(r[0], at), num(r[1], at), num(r[2], at), num(r[3], at), num(r[4], at),
                                      num(r[5], at));
      else
        fail(at + ".radial", "expected [cx, cy, r] or [x0, y0, r0, x1, y1, r1]");
    } else {
      fail(at, "a gradient needs \"linear\" or \"radial\"");
    }
    const json& stops = arr(need(v, "stops", at), at + ".stops");
    // The upper limit is the canvas gradient's own capacity.
    if (stops.size() < 2 || stops.size() > size_t(Gradient::MAX_STOPS)) fail(at + ".stops", "expected 2 to 8 stops");
    // Starting at 0 also refuses a negative first offset.
    double last = 0;
    for (size_t i = 0; i < stops.size(); i++) {
      std::string sa = at + ".stops[" + std::to_string(i) + "]";
      const json& s = arr(stops[i], sa);
      if (s.size() != 2) fail(sa, "expected [offset, colour]");
      double o = num(s[0], sa);
      // Equal neighbours pass and give a hard colour edge: 0, 0.5, 0.5, 1 is accepted, while 0,
      // 0.6, 0.5 fails at stops[2].
      if (o < last || o > 1) fail(sa, "offsets run from 0 to 1 in order");
      last = o;
      p.gradient.addColorStop(o, color(s[1], sa));
    }
    p.gradient.pattern(1);  // built once here: the copies the canvas makes share it
    return p;
  }

  // Path data: M L H V C Q Z and their relative forms, numbers separated by spaces or commas.
  std::vector<PathCmd> pathData(const std::string& d, const std::string& at) const {
    std::vector<PathCmd> out;
    size_t i = 0;
    char cmd = 0;
    // (cx, cy) is the current point, from which relative commands count; (sx, sy) is the start of
    // the sub-path, to which Z returns.
    float cx = 0, cy = 0, sx = 0, sy = 0;
    auto skip = [&] {
      while (i < d.size() && (d[i] == ' ' || d[i] == ',' || d[i] == '\n' || d[i] == '\t')) i++;
    };
    // strtod stops at the first character that cannot belong to the number, so "10-5" reads as 10
    // and then -5 without a separator. When it consumes nothing, a number is missing. The position
    // in the message counts from 1.
    auto number = [&]() -> float {
      skip();
      const char* b = d.c_str() + i;
      char* e = nullptr;
      double v = std::strtod(b, &e);
      if (e == b) fail(at, "bad number at character " + std::to_string(i + 1) + " of the path");
      i += size_t(e - b);
      return float(v);
    };
    for (;;) {
      skip();
      if (i >= d.size()) break;
      // Without a new letter the previous command repeats, so "L 1 2 3 4" makes two lines.
      if (std::isalpha(static_cast<unsigned char>(d[i]))) cmd = d[i++];
      else if (!cmd) fail(at, "path must start with a command");
      // The offset is fixed before any number of the command is read, so all points of a relative
      // curve count from the point where the curve begins.
      bool rel = std::islower(static_cast<unsigned char>(cmd));
      float ox = rel ? cx : 0, oy = rel ? cy : 0;
      PathCmd c{};
      switch (std::toupper(static_cast<unsigned char>(cmd))) {
        case 'M':
          // The current point starts at (0, 0), so a leading "m" acts like "M". "m10 10 5 0" gives
          // a move to (10, 10) and a line to (15, 10).
          c.op = PathCmd::move, c.p[0] = ox + number(), c.p[1] = oy + number();
          sx = cx = c.p[0], sy = cy = c.p[1];
          cmd = rel ? 'l' : 'L';  // further pairs are lines
          break;
        case 'L': c.op = PathCmd::line, cx = c.p[0] = ox + number(), cy = c.p[1] = oy + number(); break;
        // H and V carry one number; the other coordinate comes from the current point, so both can
        // be stored as ordinary lines.
        case 'H': c.op = PathCmd::line, cx = c.p[0] = ox + number(), c.p[1] = cy; break;
        case 'V': c.op = PathCmd::line, c.p[0] = cx, cy = c.p[1] = oy + number(); break;
        case 'C':
          c.op = PathCmd::cubic;
          for (int k = 0; k < 6; k += 2) c.p[k] = ox + number(), c.p[k + 1] = oy + number();
          // The curve's end point, not a control point, becomes the current point.
          cx = c.p[4], cy = c.p[5];
          break;
        case 'Q':
          c.op = PathCmd::quad;
          for (int k = 0; k < 4; k += 2) c.p[k] = ox + number(), c.p[k + 1] = oy + number();
          cx = c.p[2], cy = c.p[3];
          break;
        // A relative command after Z counts from the start of the closed sub-path. Clearing cmd
        // makes a new letter necessary, since Z takes no numbers that could repeat it.
        case 'Z':
          c.op = PathCmd::close, cx = sx, cy = sy;
          cmd = 0;
          break;
        default: fail(at, std::string("unknown path command '") + cmd + "'");
      }
      // Tested after the command is read, when out is still empty only for the first one.
      if (out.empty() && c.op != PathCmd::move) fail(at, "path must start with M");
      out.push_back(c);
    }
    if (out.empty()) fail(at, "empty path");
    return out;
  }
};

// The property names that nodes and tracks share. "scale" is not among them because it stands for
// two properties; node and anim treat it themselves. std::less<> allows lookups without building a
// std::string.
const std::map<std::string, Prop, std::less<>>& propNames() {
  static const std::map<std::string, Prop, std::less<>> m = {
      {"x", X},           {"y", Y},           {"rotation", ROTATION},   {"scaleX", SCALE_X},
      {"scaleY", SCALE_Y}, {"originX", ORIGIN_X}, {"originY", ORIGIN_Y}, {"opacity", OPACITY},
      {"w", W},           {"h", H},           {"r", RADIUS},            {"trimStart", TRIM_START},
      {"trimEnd", TRIM_END}, {"trimOffset", TRIM_OFFSET}, {"strokeWidth", STROKE_WIDTH},
  };
  return m;
}

// `ab` is an element of the file's artboard vector, so a reader may be used only until the next
// artboard is added. `at` starts as a position in the list and becomes the artboard's name once
// that is read.
struct ArtboardReader {
  const Reader& rd;
  const FileDef& file;
  ArtboardDef& ab;
  std::string at;
  // Covers the whole artboard, not one group. Unnamed nodes are left out, so a track cannot
  // address them.
  std::map<std::string, int, std::less<>> byName;

  // Nodes are stored depth first, a parent directly before its descendants, so a subtree is one
  // unbroken index range.
  void node(const json& v, const std::string& where, int parent, int depth) {
    if (!v.is_object()) rd.fail(where, "expected a node object");
    if (depth > MAX_DEPTH) rd.fail(where, "groups nested deeper than " + std::to_string(MAX_DEPTH));
    // The index is taken before the children are read, so that the parent comes first. The node is
    // built in a local, and later reached by index, because the recursion grows ab.nodes and would
    // invalidate a reference.
    int idx = int(ab.nodes.size());
    ab.nodes.emplace_back();
    NodeDef n;
    n.parent = parent;
    if (auto it = v.find("name"); it != v.end()) {
      n.name = rd.str(*it, where + ".name");
      if (!n.name.empty() && !byName.emplace(n.name, idx).second) rd.fail(where, "second node named \"" + n.name + "\"");
    }
    std::string type = rd.str(rd.need(v, "type", where), where + ".type");
    if (type == "group") n.kind = NodeKind::group;
    else if (type == "rect") n.kind = NodeKind::rect;
    else if (type == "ellipse") n.kind = NodeKind::ellipse;
    else if (type == "path") n.kind = NodeKind::path;
    else if (type == "text") n.kind = NodeKind::text;
    else rd.fail(where + ".type", "unknown node type \"" + type + "\" (group, rect, ellipse, path, text)");

    float* s = n.setup;
    // With scale or opacity at 0 the drawing would skip the node, and a trim end of 0 would leave
    // no stroke, so these need defaults of their own.
    s[SCALE_X] = s[SCALE_Y] = 1, s[OPACITY] = 1, s[TRIM_END] = 1, s[STROKE_WIDTH] = 1;
    // "scale" is the fallback for both axes: scale 2 with scaleY 1 gives 2 across and 1 down.
    double sc = rd.num(v, "scale", 1, where);
    s[SCALE_X] = float(rd.num(v, "scaleX", sc, where));
    s[SCALE_Y] = float(rd.num(v, "scaleY", sc, where));
    for (auto& [key, p] : propNames()) {
      // The scales are already set, and the stroke width comes from the "stroke" object below.
      if (p == SCALE_X || p == SCALE_Y || p == STROKE_WIDTH) continue;
      if (v.contains(key)) s[p] = float(rd.num(v[key], where + "." + key));
    }
    // Files give degrees, the drawing takes radians. Rotation keys are converted in the same way
    // in key().
    s[ROTATION] = float(s[ROTATION] * DEG);
    // Holds for the setup value only. Keys may leave the range: the drawing cuts opacity at 1 and
    // skips nodes at 0.002 or less.
    if (s[OPACITY] < 0 || s[OPACITY] > 1) rd.fail(where + ".opacity", "runs from 0 to 1");

    if (v.contains("fill")) n.fill = rd.paint(v["fill"], where + ".fill");
    if (v.contains("stroke")) {
      const json& st = v["stroke"];
      std::string sa = where + ".stroke";
      // Unlike "fill", a stroke is an object that must hold its paint under "paint".
      n.stroke = rd.paint(rd.need(st, "paint", sa), sa + ".paint");
      s[STROKE_WIDTH] = float(rd.num(st, "width", 1, sa));
      std::string cap = rd.str(st, "cap", "butt", sa), join = rd.str(st, "join", "miter", sa);
      if (cap == "round") n.cap = LineCap::round;
      else if (cap == "square") n.cap = LineCap::square;
      else if (cap != "butt") rd.fail(sa + ".cap", "expected butt, round or square");
      if (join == "round") n.join = LineJoin::round;
      else if (join == "bevel") n.join = LineJoin::bevel;
      else if (join != "miter") rd.fail(sa + ".join", "expected miter, round or bevel");
    }
    if (auto it = v.find("blend"); it != v.end()) {
      std::string b = rd.str(*it, where + ".blend");
      if (b == "add") n.additive = true;
      else if (b != "normal") rd.fail(where + ".blend", "expected \"normal\" or \"add\"");
    }
    // A mask is not drawn itself; it serves as the clip outline of its parent group.
    n.mask = rd.boolean(v, "mask", false, where);

    switch (n.kind) {
      case NodeKind::rect:
      case NodeKind::ellipse:
        // The loop above has already read both values but lets absent ones pass; this makes them
        // required.
        rd.need(v, "w", where), rd.need(v, "h", where);
        break;
      case NodeKind::path:
        // Path data wins over "points" when both are given.
        if (v.contains("d")) {
          n.cmds = rd.pathData(rd.str(v["d"], where + ".d"), where + ".d");
        } else {
          const json& pts = rd.arr(rd.need(v, "points", where), where + ".points");
          if (pts.size() < 4 || pts.size() % 2) rd.fail(where + ".points", "expected x, y pairs, at least two");
          // [0, 0, 10, 0, 10, 10] becomes a move to (0, 0), lines to (10, 0) and (10, 10), and a
          // close unless "closed" is false.
          for (size_t i = 0; i < pts.size(); i += 2) {
            PathCmd c{};
            c.op = i ? PathCmd::line : PathCmd::move;
            c.p[0] = float(rd.num(pts[i], where + ".points")), c.p[1] = float(rd.num(pts[i + 1], where + ".points"));
            n.cmds.push_back(c);
          }
          if (rd.boolean(v, "closed", true, where)) n.cmds.push_back(PathCmd{PathCmd::close, {}});
        }
        break;
      case NodeKind::text: {
        n.text = rd.str(rd.need(v, "text", where), where + ".text");
        std::string f = rd.str(rd.need(v, "font", where), where + ".font");
        // Resolved to an index into file.fonts, which is why load reads the fonts before the
        // artboards.
        for (size_t i = 0; i < file.fonts.size(); i++)
          if (file.fonts[i].name == f) n.font = int(i);
        if (n.font < 0) rd.fail(where + ".font", "no font asset \"" + f + "\" in \"fonts\"");
        n.size = float(rd.num(rd.need(v, "size", where), where + ".size"));
        n.spacing = float(rd.num(v, "spacing", 0, where));
        std::string al = rd.str(v, "align", "center", where);
        if (al == "left") n.align = TextAlign::left;
        else if (al == "right") n.align = TextAlign::right;
        else if (al != "center") rd.fail(where + ".align", "expected left, center or right");
        std::string bl = rd.str(v, "baseline", "alphabetic", where);
        if (bl == "middle") n.baseline = TextBaseline::middle;
        else if (bl != "alphabetic") rd.fail(where + ".baseline", "expected alphabetic or middle");
        // Several texts may share a run name; setText then changes them together.
        if (v.contains("run")) n.runName = rd.str(v["run"], where + ".run");
        // A text without a fill is painted opaque white.
        if (n.fill.type == PaintDef::none) n.fill = PaintDef{PaintDef::solid, Color{1, 1, 1, 1}, {}};
        // Links both ways: the node knows its run, and runs[run] gives the node back.
        n.run = int(ab.runs.size());
        ab.runs.push_back(idx);
        break;
      }
      case NodeKind::group: break;
    }
    if (n.kind != NodeKind::group && v.contains("children")) rd.fail(where, "only groups have children");
    // Must come before the children are read: the clip check below looks at the stored nodes, and
    // n is not to be used after the move.
    ab.nodes[size_t(idx)] = std::move(n);

    if (v.contains("children")) {
      const json& ch = rd.arr(v["children"], where + ".children");
      for (size_t i = 0; i < ch.size(); i++) node(ch[i], where + ".children[" + std::to_string(i) + "]", idx, depth + 1);
    }
    // One past the last descendant. A group at 3 with two leaves at 4 and 5 ends at 6, and the
    // leaf at 4 ends at 5. The drawing jumps to `end` to pass over a whole subtree.
    ab.nodes[size_t(idx)].end = int(ab.nodes.size());
    // Can be resolved only now that the children exist. The mask must be a direct child, since the
    // drawing places it with this group's matrix. A node without children finds none and is
    // refused.
    if (auto it = v.find("clip"); it != v.end()) {
      std::string m = rd.str(*it, where + ".clip");
      int found = -1;
      for (int i = idx + 1; i < ab.nodes[size_t(idx)].end; i++)
        if (ab.nodes[size_t(i)].name == m && ab.nodes[size_t(i)].parent == idx) found = i;
      if (found < 0 || !ab.nodes[size_t(found)].mask || ab.nodes[size_t(found)].kind == NodeKind::group ||
          ab.nodes[size_t(found)].kind == NodeKind::text)
        rd.fail(where + ".clip", "\"" + m + "\" must be a child shape of this group with \"mask\": true");
      ab.nodes[size_t(idx)].clip = found;
    }
  }

  // Covers all nodes of the artboard, as animations are read after the last node.
  int nodeIndex(const json& v, const std::string& where) {
    std::string nm = rd.str(v, where);
    auto it = byName.find(nm);
    if (it == byName.end()) rd.fail(where, "no node named \"" + nm + "\"");
    return it->second;
  }

  // A key is [frame, value], optionally followed by an easing name and its numbers. The easing
  // shapes the way from this key to the next one.
  Key key(const json& v, const std::string& where, bool degrees) {
    const json& k = rd.arr(v, where);
    if (k.size() < 2) rd.fail(where, "expected [frame, value, easing...]");
    Key out;
    // Keys sit on whole frames; a fraction is rounded.
    out.frame = float(std::round(rd.num(k[0], where)));
    out.value = float(rd.num(k[1], where) * (degrees ? DEG : 1));
    if (k.size() == 2) return out;
    std::string e = rd.str(k[2], where);
    // Cannot wrap round: two-element keys have returned already, so at least three elements are
    // left.
    size_t extra = k.size() - 3;
    // For easings with a fixed count of numbers, which land in c[] in file order.
    auto params = [&](size_t n) {
      if (extra != n) rd.fail(where, "\"" + e + "\" takes " + std::to_string(n) + " numbers");
      for (size_t i = 0; i < n; i++) out.c[i] = float(rd.num(k[3 + i], where));
    };
    // The named curves are cubic easings with ready control points, so playback has no separate
    // case for them.
    auto curve = [&](float a, float b, float c, float d) {
      if (extra) rd.fail(where, "\"" + e + "\" takes no numbers");
      out.ease = Ease::cubic, out.c[0] = a, out.c[1] = b, out.c[2] = c, out.c[3] = d;
    };
    if (e == "linear") params(0);
    else if (e == "hold") out.ease = Ease::hold, params(0);
    else if (e == "cubic") {
      out.ease = Ease::cubic, params(4);
      // With both x values in this range the curve does not run back in time, so solveX has one
      // answer for each moment. The y values are free: backOut's 1.56 makes it overshoot.
      if (out.c[0] < 0 || out.c[0] > 1 || out.c[2] < 0 || out.c[2] > 1) rd.fail(where, "cubic x values run from 0 to 1");
    } else if (e == "ease") curve(0.42f, 0, 0.58f, 1);
    else if (e == "easeIn") curve(0.42f, 0, 1, 1);
    else if (e == "easeOut") curve(0, 0, 0.58f, 1);
    else if (e == "backOut") curve(0.34f, 1.56f, 0.64f, 1);
    else if (e == "elastic") {
      out.ease = Ease::elastic;
      // The two numbers are the swings and the decay. With the defaults, at u = 0.2 the cosine is
      // -1 and the eased value is 1 + 0.8 * e^-1, about 1.29, an overshoot before it settles on 1.
      if (extra == 0) out.c[0] = 2.5f, out.c[1] = 5;
      else params(2);
    } else rd.fail(where, "unknown easing \"" + e + "\"");
    return out;
  }

  void anim(const json& v, const std::string& where) {
    AnimDef a;
    a.name = rd.str(rd.need(v, "name", where), where + ".name");
    a.frames = float(rd.num(rd.need(v, "frames", where), where + ".frames"));
    // A looping animation takes its time modulo this number, which has no result for 0.
    if (!(a.frames > 0)) rd.fail(where + ".frames", "must be above 0");
    a.loop = rd.boolean(v, "loop", false, where);
    for (const AnimDef& o : ab.anims)
      if (o.name == a.name) rd.fail(where, "second animation named \"" + a.name + "\"");
    if (v.contains("tracks")) {
      const json& ts = rd.arr(v["tracks"], where + ".tracks");
      for (size_t i = 0; i < ts.size(); i++) {
        std::string ta = where + ".tracks[" + std::to_string(i) + "]";
        int node = nodeIndex(rd.need(ts[i], "node", ta), ta + ".node");
        std::string pn = rd.str(rd.need(ts[i], "prop", ta), ta + ".prop");
        // One track in the file can feed several properties: "scale" becomes two tracks with the
        // same keys.
        std::vector<Prop> props;
        if (pn == "scale") props = {SCALE_X, SCALE_Y};
        else if (auto it = propNames().find(pn); it != propNames().end()) props = {it->second};
        else rd.fail(ta + ".prop", "unknown property \"" + pn + "\"");
        const json& ks = rd.arr(rd.need(ts[i], "keys", ta), ta + ".keys");
        // sample reads the first and last key without asking whether there are any.
        if (ks.empty()) rd.fail(ta + ".keys", "needs at least one key");
        Track t;
        for (size_t j = 0; j < ks.size(); j++) {
          t.keys.push_back(key(ks[j], ta + ".keys[" + std::to_string(j) + "]", pn == "rotation"));
          // Equal frames are allowed and make a jump: with keys 0:0, 10:5, 10:8 and 20:8 the value
          // nears 5 just before frame 10 and is 8 at it.
          if (j && t.keys[j].frame < t.keys[j - 1].frame) rd.fail(ta + ".keys", "frames must not run backwards");
          if (t.keys[j].frame < 0 || t.keys[j].frame > a.frames) rd.fail(ta + ".keys", "frame outside the animation");
        }
        for (Prop p : props) {
          // The slot is the position in the artboard's flat value array, so apply can write there
          // without a node lookup.
          t.slot = node * NPROP + p;
          // A slot has at most one track per animation. "scale" together with "scaleX" on one node
          // is therefore refused as well.
          for (const Track& o : a.tracks)
            if (o.slot == t.slot) rd.fail(ta, "second track for " + pn + " of this node");
          a.tracks.push_back(t);
          // The setup pose may show the whole outline, so the need to measure it has to be noted
          // here, before read() does the flattening.
          if (p == TRIM_START || p == TRIM_END || p == TRIM_OFFSET) ab.nodes[size_t(node)].trimmed = true;
        }
      }
    }
    ab.anims.push_back(std::move(a));
  }

  Transition transition(const json& v, const std::string& where, const LayerDef& layer, const MachineDef& m,
                        const json& states) {
    // Reads the target, the optional exit time and the conditions. The machine's inputs must be
    // complete by now, as conditions name them.
    Transition t;
    std::string to = rd.str(rd.need(v, "to", where), where + ".to");
    t.to = -1;
    // The position in the JSON list equals the index in layer.states, since machine() stores the
    // states in the same order.
    for (size_t i = 0; i < states.size(); i++)
      if (states[i].is_object() && states[i].value("name", "") == to) t.to = int(i);
    if (t.to < 0) rd.fail(where + ".to", "no state \"" + to + "\" in layer \"" + layer.name + "\"");
    if (v.contains("exitTime")) {
      double ms = rd.num(v["exitTime"], where + ".exitTime");
      if (ms < 0) rd.fail(where + ".exitTime", "must not be negative");
      // Files give milliseconds, playback counts microseconds: 250 becomes 250000.
      t.exitUs = std::llround(ms * 1000);
    }
    if (v.contains("when")) {
      const json& w = rd.arr(v["when"], where + ".when");
      for (size_t i = 0; i < w.size(); i++) {
        std::string ca = where + ".when[" + std::to_string(i) + "]";
        const json& c = rd.arr(w[i], ca);
        if (c.empty()) rd.fail(ca, "expected [input, op, value] or [trigger]");
        std::string in = rd.str(c[0], ca);
        int idx = -1;
        for (size_t k = 0; k < m.inputs.size(); k++)
          if (m.inputs[k].name == in) idx = int(k);
        if (idx < 0) rd.fail(ca, "no input \"" + in + "\"");
        // Already complete for a trigger; the other input types replace the operator and the value
        // below.
        Cond cond{idx, Op::fired, 0};
        InputType ty = m.inputs[size_t(idx)].type;
        if (ty == InputType::trigger) {
          if (c.size() != 1) rd.fail(ca, "a trigger condition is just [\"" + in + "\"]");
        } else {
          if (c.size() != 3) rd.fail(ca, "expected [input, op, value]");
          std::string op = rd.str(c[1], ca);
          // Both types can be compared for equality, but only numbers have an order, so "<" on a
          // bool falls through to the error.
          if (op == "==") cond.op = Op::eq;
          else if (op == "!=") cond.op = Op::ne;
          else if (op == "<" && ty == InputType::number) cond.op = Op::lt;
          else if (op == "<=" && ty == InputType::number) cond.op = Op::le;
          else if (op == ">" && ty == InputType::number) cond.op = Op::gt;
          else if (op == ">=" && ty == InputType::number) cond.op = Op::ge;
          else rd.fail(ca, "operator \"" + op + "\" does not suit input \"" + in + "\"");
          if (ty == InputType::boolean) {
            if (!c[2].is_boolean()) rd.fail(ca, "expected true or false");
            // Inputs are held as doubles whatever their type, so a bool compares as 1 or 0.
            cond.value = c[2].get<bool>() ? 1 : 0;
          } else {
            cond.value = rd.num(c[2], ca);
          }
        }
        t.when.push_back(cond);
      }
    }
    return t;
  }

  // Inputs are read before layers, because blend states and conditions look them up by name.
  void machine(const json& v, const std::string& where) {
    MachineDef m;
    m.name = rd.str(rd.need(v, "name", where), where + ".name");
    for (const MachineDef& o : ab.machines)
      if (o.name == m.name) rd.fail(where, "second machine named \"" + m.name + "\"");
    if (v.contains("inputs")) {
      const json& ins = rd.arr(v["inputs"], where + ".inputs");
      for (size_t i = 0; i < ins.size(); i++) {
        std::string ia = where + ".inputs[" + std::to_string(i) + "]";
        InputDef in;
        in.name = rd.str(rd.need(ins[i], "name", ia), ia + ".name");
        for (const InputDef& o : m.inputs)
          if (o.name == in.name) rd.fail(ia, "second input named \"" + in.name + "\"");
        std::string ty = rd.str(rd.need(ins[i], "type", ia), ia + ".type");
        if (ty == "number") in.type = InputType::number, in.value = rd.num(ins[i], "value", 0, ia);
        else if (ty == "bool") {
          in.type = InputType::boolean;
          if (ins[i].contains("value")) {
            if (!ins[i]["value"].is_boolean()) rd.fail(ia + ".value", "expected true or false");
            in.value = ins[i]["value"].get<bool>();
          }
        } else if (ty == "trigger") in.type = InputType::trigger;
        else rd.fail(ia + ".type", "expected number, bool or trigger");
        m.inputs.push_back(in);
      }
    }
    const json& ls = rd.arr(rd.need(v, "layers", where), where + ".layers");
    if (ls.empty()) rd.fail(where + ".layers", "needs at least one layer");
    for (size_t li = 0; li < ls.size(); li++) {
      std::string la = where + ".layers[" + std::to_string(li) + "]";
      LayerDef layer;
      layer.name = rd.str(rd.need(ls[li], "name", la), la + ".name");
      const json& states = rd.arr(rd.need(ls[li], "states", la), la + ".states");
      // A layer starts in its first state, so there must be one.
      if (states.empty()) rd.fail(la + ".states", "needs at least one state");
      // First pass: the states alone. Their transitions wait until all states have been read,
      // since they may lead to a later one.
      for (size_t si = 0; si < states.size(); si++) {
        std::string sa = la + ".states[" + std::to_string(si) + "]";
        StateDef st;
        st.name = rd.str(rd.need(states[si], "name", sa), sa + ".name");
        for (const StateDef& o : layer.states)
          if (o.name == st.name) rd.fail(sa, "second state named \"" + st.name + "\"");
        auto animIndex = [&](const json& nv, const std::string& wa) {
          std::string an = rd.str(nv, wa);
          for (size_t k = 0; k < ab.anims.size(); k++)
            if (ab.anims[k].name == an) return int(k);
          rd.fail(wa, "no animation \"" + an + "\"");
        };
        // "animation" wins over "blend" when a state has both.
        if (states[si].contains("animation")) st.anim = animIndex(states[si]["animation"], sa + ".animation");
        else if (states[si].contains("blend")) {
          const json& b = states[si]["blend"];
          std::string ba = sa + ".blend";
          std::string in = rd.str(rd.need(b, "input", ba), ba + ".input");
          // Only a number input can drive a blend; a bool or trigger of that name is reported like
          // a missing one.
          for (size_t k = 0; k < m.inputs.size(); k++)
            if (m.inputs[k].name == in && m.inputs[k].type == InputType::number) st.blendInput = int(k);
          if (st.blendInput < 0) rd.fail(ba + ".input", "no number input \"" + in + "\"");
          const json& from = rd.arr(rd.need(b, "from", ba), ba + ".from");
          const json& to = rd.arr(rd.need(b, "to", ba), ba + ".to");
          if (from.size() != 2 || to.size() != 2) rd.fail(ba, "\"from\" and \"to\" are [animation, value]");
          int a0 = animIndex(from[0], ba + ".from"), a1 = animIndex(to[0], ba + ".to");
          st.x0 = float(rd.num(from[1], ba + ".from")), st.x1 = float(rd.num(to[1], ba + ".to"));
          // The blend weight divides by their difference.
          if (st.x0 == st.x1) rd.fail(ba, "the two values must differ");
          // Joins the two animations' tracks by slot, with -1 where one side has none. If the
          // first keys slots 0 and 7 and the second 7 and 8, the result is three entries: 0 with
          // only a, 7 with both, 8 with only b. This saves apply from searching for pairs at each
          // advance.
          std::map<int, BlendSlot> slots;
          const std::vector<Track>& ta = ab.anims[size_t(a0)].tracks;
          const std::vector<Track>& tb = ab.anims[size_t(a1)].tracks;
          for (size_t k = 0; k < ta.size(); k++) slots[ta[k].slot] = {ta[k].slot, int(k), -1};
          for (size_t k = 0; k < tb.size(); k++) {
            // emplace leaves an entry from the first animation in place, so its track index
            // survives and only b is filled in.
            auto [it, fresh] = slots.emplace(tb[k].slot, BlendSlot{tb[k].slot, -1, int(k)});
            if (!fresh) it->second.b = int(k);
          }
          for (auto& [slot, bs] : slots) st.blend.push_back(bs);
          // Both indices are needed, since the track numbers in the blend list count within these
          // two animations.
          st.anim = a0, st.animB = a1;
        }
        layer.states.push_back(std::move(st));
      }
      // Second pass: transitions, kept in file order because the first one that holds is taken.
      for (size_t si = 0; si < states.size(); si++) {
        if (!states[si].contains("transitions")) continue;
        std::string ta = la + ".states[" + std::to_string(si) + "].transitions";
        const json& ts = rd.arr(states[si]["transitions"], ta);
        for (size_t k = 0; k < ts.size(); k++)
          layer.states[si].out.push_back(transition(ts[k], ta + "[" + std::to_string(k) + "]", layer, m, states));
      }
      // Transitions that can fire from any state of this layer; advance tries them before the
      // state's own.
      if (ls[li].contains("any")) {
        const json& ts = rd.arr(ls[li]["any"], la + ".any");
        for (size_t k = 0; k < ts.size(); k++)
          layer.any.push_back(transition(ts[k], la + ".any[" + std::to_string(k) + "]", layer, m, states));
      }
      m.layers.push_back(std::move(layer));
    }
    ab.machines.push_back(std::move(m));
  }

  // Trimmed strokes measure their outline once, at the setup geometry.
  void flatten(NodeDef& n) {
    // Three floats per point: x, y and the length of the outline up to there. n.jumps has one
    // entry per point and marks where a new sub-path begins.
    std::vector<float>& f = n.flat;
    float len = 0, px = 0, py = 0;
    // A jump adds no length, so the gap between two sub-paths takes no share of the trim range.
    auto add = [&](float x, float y, bool jump) {
      if (!jump && !f.empty()) len += std::hypot(x - px, y - py);
      f.insert(f.end(), {x, y, len});
      n.jumps.push_back(jump);
      px = x, py = y;
    };
    const float* s = n.setup;
    if (n.kind == NodeKind::ellipse) {
      constexpr int N = 96;  // starts at the top and runs clockwise
      // Runs to N inclusive: the last point repeats the first and closes the outline with the 96th
      // segment.
      for (int i = 0; i <= N; i++) {
        double a = -M_PI / 2 + 2 * M_PI * i / N;
        add(float(s[W] / 2 * std::cos(a)), float(s[H] / 2 * std::sin(a)), i == 0);
      }
    } else if (n.kind == NodeKind::rect) {
      // Starts at the top left corner and runs clockwise. A 40 by 20 rectangle has the lengths 0,
      // 40, 60, 100 and 120, so a trim from 0 to 0.5 ends at 60, the bottom right corner.
      float w = s[W] / 2, h = s[H] / 2;
      add(-w, -h, true), add(w, -h, false), add(w, h, false), add(-w, h, false), add(-w, -h, false);
    } else {
      float sx = 0, sy = 0;
      for (const PathCmd& c : n.cmds) {
        switch (c.op) {
          case PathCmd::move: add(c.p[0], c.p[1], true), sx = c.p[0], sy = c.p[1]; break;
          case PathCmd::line: add(c.p[0], c.p[1], false); break;
          // The closing edge counts as outline. If the pen is already at the start it has no
          // length, and trimRange passes over it.
          case PathCmd::close: add(sx, sy, false); break;
          case PathCmd::cubic:
          case PathCmd::quad: {
            // Saved because add moves px and py on with each piece, while the formula needs the
            // curve's own start.
            float x0 = px, y0 = py;
            for (int i = 1; i <= 24; i++) {
              // The 24 pieces are even in the curve parameter, not in length; the running length
              // stored with each point makes up for that when trimming.
              float t = i / 24.0f, u = 1 - t;
              if (c.op == PathCmd::cubic)
                add(u * u * u * x0 + 3 * u * u * t * c.p[0] + 3 * u * t * t * c.p[2] + t * t * t * c.p[4],
                    u * u * u * y0 + 3 * u * u * t * c.p[1] + 3 * u * t * t * c.p[3] + t * t * t * c.p[5], false);
              else
                add(u * u * x0 + 2 * u * t * c.p[0] + t * t * c.p[2], u * u * y0 + 2 * u * t * c.p[1] + t * t * c.p[3],
                    false);
            }
            break;
          }
        }
      }
    }
    n.length = len;
  }

  void read(const json& v) {
    ab.name = rd.str(rd.need(v, "name", at), at + ".name");
    // From here on messages name the artboard instead of giving its number.
    at = "artboard \"" + ab.name + "\"";
    ab.width = float(rd.num(rd.need(v, "width", at), at + ".width"));
    ab.height = float(rd.num(rd.need(v, "height", at), at + ".height"));
    if (!(ab.width > 0 && ab.height > 0)) rd.fail(at, "width and height must be above 0");
    const json& nodes = rd.arr(rd.need(v, "nodes", at), at + ".nodes");
    // Top-level nodes have parent -1 and depth 1.
    for (size_t i = 0; i < nodes.size(); i++) node(nodes[i], at + ".nodes[" + std::to_string(i) + "]", -1, 1);
    if (v.contains("animations")) {
      const json& as = rd.arr(v["animations"], at + ".animations");
      for (size_t i = 0; i < as.size(); i++) anim(as[i], at + ".animations[" + std::to_string(i) + "]");
    }
    if (v.contains("machines")) {
      const json& ms = rd.arr(v["machines"], at + ".machines");
      for (size_t i = 0; i < ms.size(); i++) machine(ms[i], at + ".machines[" + std::to_string(i) + "]");
    }
    // All nodes' setup values in one array, NPROP per node. Instances copy it as their starting
    // pose, and slots index it directly.
    ab.setup.resize(ab.nodes.size() * NPROP);
    for (size_t i = 0; i < ab.nodes.size(); i++) {
      NodeDef& n = ab.nodes[i];
      // A shape counts as trimmed if a track keys its trim, noted in anim(), or if its setup pose
      // already shows less than the whole outline.
      if (n.setup[TRIM_START] != 0 || n.setup[TRIM_END] != 1 || n.setup[TRIM_OFFSET] != 0) n.trimmed = true;
      if (n.trimmed && (n.kind == NodeKind::group || n.kind == NodeKind::text))
        rd.fail(at + " node \"" + n.name + "\"", "only shapes can be trimmed");
      // Done after the animations are read, since they can still mark a node as trimmed.
      if (n.trimmed) flatten(n);
      std::copy(n.setup, n.setup + NPROP, ab.setup.begin() + long(i * NPROP));
    }
    // Dividing a track's slot by NPROP gives its node back.
    std::vector<uint8_t> keyed(ab.nodes.size());
    for (const AnimDef& a : ab.anims)
      for (const Track& t : a.tracks) keyed[size_t(t.slot / NPROP)] = 1;
    // Finds the leading top-level subtrees that no animation touches and that hold no text, which
    // setText could change. Only an unbroken run from the bottom counts, because the drawing
    // copies it as one image beneath the rest. If a background covers nodes 0 to 3 and node 4 is
    // animated, staticEnd is 4, even if node 5 is still.
    for (int i = 0; i < int(ab.nodes.size());) {
      const NodeDef& n = ab.nodes[size_t(i)];
      bool still = true;
      // A single keyed descendant rules out its whole top-level subtree, so a group is not split
      // between the cached image and the live drawing.
      for (int k = i; k < n.end; k++) still &= !keyed[size_t(k)] && ab.nodes[size_t(k)].kind != NodeKind::text;
      if (!still) break;
      ab.staticEnd = i = n.end;
    }
  }
};

}  // namespace

// Defined here because the header only declares FileDef, and deleting it needs the complete type.
File::~File() = default;

const std::string& File::name() const { return def_->name; }

std::vector<std::string> File::artboardNames() const {
  std::vector<std::string> out;
  for (const ArtboardDef& a : def_->artboards) out.push_back(a.name);
  return out;
}

bool File::hasArtboard(std::string_view name) const {
  for (const ArtboardDef& a : def_->artboards)
    if (a.name == name) return true;
  return false;
}

// The definitions are built completely before a File exists, so a fault at any point throws
// without leaving a half-read file behind.
std::shared_ptr<const File> File::load(std::string_view bytes, std::string_view name) {
  Reader rd{std::string(name)};
  json doc;
  try {
    doc = json::parse(bytes.begin(), bytes.end());
  } catch (const json::parse_error& e) {
    throw std::runtime_error(rd.file + ": not valid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
  } catch (const json::exception& e) {  // a number too large for a double comes as out_of_range
    throw std::runtime_error(rd.file + ": not valid JSON: " + e.what());
  }
  // Checked first, so that some other JSON document is reported as such and not by its first
  // missing field.
  if (!doc.is_object() || doc.find("format") == doc.end() || doc["format"] != "zenthrak-anim")
    rd.fail("top", "not an animation file (expected \"format\": \"zenthrak-anim\")");
  if (doc.find("version") == doc.end() || !doc["version"].is_number_integer() || doc["version"] != 1)
    rd.fail("version", "only version 1 is known");
  auto def = std::make_unique<FileDef>();
  def->name = rd.file;
  // Optional, but a text node naming a font that is not listed here is refused.
  if (doc.contains("fonts")) {
    const json& fs = doc["fonts"];
    if (!fs.is_object()) rd.fail("fonts", "expected an object of font assets");
    for (auto it = fs.begin(); it != fs.end(); ++it) {
      FontDef f;
      f.name = it.key();
      f.family = rd.str(rd.need(*it, "family", "fonts." + f.name), "fonts." + f.name + ".family");
      double weight = rd.num(*it, "weight", 400, "fonts." + f.name);
      if (!(weight >= 1 && weight <= 1000)) rd.fail("fonts." + f.name + ".weight", "runs from 1 to 1000");
      // A fractional weight is cut: 550.5 becomes 550.
      f.weight = int(weight);
      def->fonts.push_back(f);
    }
  }
  const json& abs = rd.arr(rd.need(doc, "artboards", "top"), "artboards");
  for (size_t i = 0; i < abs.size(); i++) {
    // The reference holds for this round only, as the next emplace_back may move the artboards.
    // After loading the list no longer changes, so instances can point into it.
    ArtboardDef& ab = def->artboards.emplace_back();
    ArtboardReader ar{rd, *def, ab, "artboards[" + std::to_string(i) + "]", {}};
    ar.read(abs[i]);
    // Compares with the artboards before this one; the new one is last in the list and is left
    // out.
    for (size_t k = 0; k + 1 < def->artboards.size(); k++)
      if (def->artboards[k].name == ab.name) rd.fail(ar.at, "second artboard of that name");
  }
  // The constructor is private, out of reach for std::make_shared, so the File is created with
  // new.
  std::shared_ptr<File> f(new File());
  f->def_ = std::move(def);
  return f;
}

// The asset path also serves as the file's name in messages. The result `r` stays alive until load
// has returned.
std::shared_ptr<const File> File::fromAsset(std::string_view path) {
  assets::Result r = assets::get(path);
  if (!r) throw std::runtime_error("animation file " + std::string(path) + ": " + r.error);
  return load(r.text(), path);
}

}  // namespace zk::anim
