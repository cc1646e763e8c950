// The parsed form of an animation file: nodes, animations and state machines, names resolved to indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/anim.h"
#include "canvas/canvas.h"

namespace zk::anim {

// Animatable properties of a node; values live in a flat array, NPROP per node.
enum Prop : uint8_t {
  X, Y, ROTATION, SCALE_X, SCALE_Y, ORIGIN_X, ORIGIN_Y, OPACITY,  // every node (rotation in radians)
  W, H, RADIUS,                                                   // rect and ellipse geometry
  TRIM_START, TRIM_END, TRIM_OFFSET, STROKE_WIDTH,                // strokes
  NPROP
};

enum class NodeKind : uint8_t { group, rect, ellipse, path, text };

struct PaintDef {
  enum Type : uint8_t { none, solid, shaded } type = none;  // shaded: the gradient
  Color color;
  Gradient gradient;
};

// One drawing command of a free path or polygon, in the node's own units.
struct PathCmd {
  enum Op : uint8_t { move, line, cubic, quad, close } op;
  float p[6];
};

struct NodeDef {
  std::string name;
  NodeKind kind = NodeKind::group;
  int parent = -1;
  int end = 0;         // one past the last node of this subtree (nodes are stored in draw order)
  int clip = -1;       // groups: the mask node that clips the children
  bool mask = false;   // a clip source; never drawn itself
  bool additive = false;
  float setup[NPROP] = {};

  PaintDef fill, stroke;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;

  std::vector<PathCmd> cmds;  // path
  // Trimmed strokes: the outline flattened once to a polyline with running lengths.
  bool trimmed = false;
  std::vector<float> flat;     // x, y, length-so-far per point
  std::vector<uint8_t> jumps;  // 1 where a point starts a new contour
  float length = 0;

  // Text
  int run = -1;        // index among the artboard's text nodes
  std::string runName; // the name the game sets it by; may be empty
  int font = -1;
  float size = 12;
  float spacing = 0;
  TextAlign align = TextAlign::center;
  TextBaseline baseline = TextBaseline::alphabetic;
  std::string text;
};

enum class Ease : uint8_t { linear, hold, cubic, elastic };

struct Key {
  float frame;
  float value;
  Ease ease = Ease::linear;  // how the value goes from this key to the next
  float c[4] = {};           // cubic: x1, y1, x2, y2; elastic: oscillations, decay
};

struct Track {
  int slot;  // node * NPROP + prop
  std::vector<Key> keys;
};

struct AnimDef {
  std::string name;
  float frames = 0;  // duration at 60 fps
  bool loop = false;
  std::vector<Track> tracks;
};

enum class Op : uint8_t { eq, ne, lt, le, gt, ge, fired };

struct Cond {
  int input;
  Op op;
  double value;
};

struct Transition {
  int to;
  std::vector<Cond> when;  // all must hold
  int64_t exitUs = -1;     // time in state needed first; -1: none
};

struct BlendSlot {
  int slot;
  int a;  // track index in the state's first and second animation; -1: that side blends against
  int b;  // the setup value
};

struct StateDef {
  std::string name;
  int anim = -1;  // plain state, or the blend's first animation; -1 with blendInput -1: an empty state
  int animB = -1;  // the blend's second animation
  int blendInput = -1;
  float x0 = 0, x1 = 1;  // the blend's two input positions
  std::vector<BlendSlot> blend;
  std::vector<Transition> out;
};

struct LayerDef {
  std::string name;
  std::vector<StateDef> states;  // the first is entered at once
  std::vector<Transition> any;
};

struct InputDef {
  std::string name;
  InputType type;
  double value = 0;
};

struct MachineDef {
  std::string name;
  std::vector<InputDef> inputs;
  std::vector<LayerDef> layers;
};

struct ArtboardDef {
  std::string name;
  float width = 0, height = 0;
  std::vector<NodeDef> nodes;
  std::vector<int> runs;  // text run index -> node
  std::vector<AnimDef> anims;
  std::vector<MachineDef> machines;
  std::vector<float> setup;  // nodes.size() * NPROP
  // Nodes [0, staticEnd) are whole top-level subtrees that no animation keys and no text run changes:
  // instances paint them once into a raster and copy it.
  int staticEnd = 0;
};

struct FontDef {
  std::string name, family;
  int weight = 400;  // the face is looked up when drawing, so files may load before the faces
};

struct FileDef {
  std::string name;
  std::vector<FontDef> fonts;
  std::vector<ArtboardDef> artboards;
};

// Easing of u in [0, 1] for a key's outgoing segment.
double ease(const Key& k, double u);
// A track's value at a fractional frame; values before the first key and after the last are held.
float sample(const Track& t, double frame);

}  // namespace zk::anim
