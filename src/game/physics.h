// Ball, paddle and laser physics: the motion rules the simulation step runs.
#pragma once
#include "game/geometry.h"

namespace zk {

struct Game;
struct Ball;

inline constexpr double PADDLE_KEY_SPEED = 900;         // stage units per second under the movement keys
inline constexpr double GRAVITY = 420;                  // GRAVITY BALL, downward, per second squared
inline constexpr double REPEL_PUSH = 950;               // MAGNETISM push straight above the paddle
inline constexpr double REPEL_REACH = 260;              // horizontal distance where the push fades to 0
inline constexpr double REPEL_ZONE_Y = 360;             // only balls below this line are pushed
inline constexpr double SUB_STEP = 4;                   // most travel per sub-step
inline constexpr double MIN_VERTICAL = 0.28;            // least share of a ball's speed that is vertical
inline constexpr double PADDLE_TOP = PADDLE_Y - 12;     // where balls bounce
inline constexpr double LASER_COOLDOWN = 0.22;          // seconds between shots
inline constexpr double BOLT_SPEED = 950;               // upward
inline constexpr double BOLT_START_Y = PADDLE_Y - 26;
inline constexpr double SINK_RATE = 9;                  // quicksand, per second
inline constexpr double SINK_STOP = PADDLE_Y - 150;     // the lowest row's bottom edge stops here
inline constexpr double SPARK_GRAVITY = 900;
inline constexpr double POPUP_LIFE = 1.1;
inline constexpr double HIT_FLASH_DECAY = 5;

// The speed every ball should have now: round, returns and SLOW/FAST, capped at MAX_BALL_SPEED.
double baseSpeed(const Game& g);
// Sets a ball's speed to baseSpeed() and keeps it from flying nearly flat.
void normalise(const Game& g, Ball& b);
// normalise every ball that is not stuck.
void retime(Game& g);
// Sends a stuck ball off the paddle; the first launch of a round starts play.
void launch(Game& g, Ball& b);
// One pair of bolts, unless the cooldown still runs.
void fireLaser(Game& g);

// One sub-step of a ball: walls, paddle, bricks; at most one bounce. half: the paddle's half-width.
void stepBall(Game& g, Ball& b, double dt, double half);

// The parts of the simulation step, in the order update() runs them.
double stepPaddle(Game& g, double dt);  // returns the paddle's half-width for this frame
void stepBalls(Game& g, double dt, double half);
void removeDeadBalls(Game& g);
void stepSink(Game& g, double dt);
void placeBricks(Game& g);
void stepBolts(Game& g, double dt);
void stepParticles(Game& g, double dt);

}  // namespace zk
