// Stage geometry: the fixed 1200 x 800 stage, the playfield, the brick grid, paddle and ball sizes.
#pragma once

namespace zk {

inline constexpr double W = 1200;  // stage width, stage units
inline constexpr double H = 800;   // stage height; also the open bottom of the field

struct FieldRect {
  double left, right, top, bottom;
};
inline constexpr FieldRect FIELD{276, 924, 64, 800};  // side walls, ceiling, open bottom (= H)

inline constexpr int COLS = 12;             // brick columns; COLS * BW is the field's width
inline constexpr double BW = 54;            // brick width and column pitch
inline constexpr double BH = 24;            // brick height and row pitch
inline constexpr double BRICK_TOP = 112;    // top edge of row 0 before the quicksand sink
inline constexpr double PADDLE_Y = 742;     // paddle centre line; balls bounce at PADDLE_Y - 12
inline constexpr double BALL_R = 8;         // ball radius
inline constexpr double MAX_BALL_SPEED = 680;  // cap of every ball speed, stage units per second
inline constexpr double PADDLE_CX = 160;    // artboard point drawn at (paddle x, PADDLE_Y)
inline constexpr double PADDLE_CY = 52;

struct SizeValues {
  double shrink, normal, expand;
};
inline constexpr SizeValues SIZE{4, 20, 50};  // paddle size parameter values

// Paddle width: an inner bar of 60 + 2.2 * size plus 12 at each end for the caps.
constexpr double paddleWidth(double size) { return 60 + 2.2 * size + 24; }

// The Earth behind the HUD: its top at stage y 180, its centre far below the stage.
struct PlanetPlace {
  double x, y, r;
};
inline constexpr PlanetPlace PLANET{760, 1180, 1000};

}  // namespace zk
