// The Brick record and the grid that finds unbroken bricks by map cell.
#pragma once
#include <climits>
#include <vector>

namespace zk {

inline constexpr int HP_INFINITE = INT_MAX;  // gold: strikes never lower it

struct Brick {
  int r = 0;           // map row, 0 at the top
  int c = 0;           // map column, 0..11
  double x = 0;        // left edge, stage units; fixed
  double y = 0;        // top edge including the sink; rewritten every frame
  bool alive = true;   // false once broken (the record stays in S.bricks)
  double hit = 0;      // strike flash, 1 on a strike, falls by 5 per second
  char type = 'n';     // 'n' normal, 's' silver, 'g' gold, 'x' explosive, '?' mystery
  int color = 0;       // rainbow colour index 0..7; normal bricks only
  int hp = 1;          // hits left; HP_INFINITE for gold
  int pts = 0;         // points when it breaks
};

// Unbroken bricks by (row, column). Holds indices into S.bricks so that emptying the brick list can
// never leave a dangling reference; a lookup outside the map, or before any round, finds nothing.
struct Grid {
  int rows = 0;           // map rows of the loaded round; 0 until the first round is loaded
  std::vector<int> cell;  // rows * 12 entries: index into S.bricks, or -1

  bool inside(int r, int c) const { return r >= 0 && r < rows && c >= 0 && c < 12; }
  int at(int r, int c) const { return inside(r, c) ? cell[r * 12 + c] : -1; }
  void erase(int r, int c) {
    if (inside(r, c)) cell[r * 12 + c] = -1;
  }
  void reset(int n) {
    rows = n;
    cell.assign(size_t(n) * 12, -1);
  }
};

}  // namespace zk
