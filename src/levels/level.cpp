// The eight handcrafted rounds and the round generator. Generation must be bit for bit reproducible:
// every draw happens in a fixed order and every double operation is rounded on its own (no contraction).
#include "levels/level.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace zk {

namespace {
// Marks the record as not generated: procedural is false, the pattern is empty and the seed is 0,
// matching the defaults of Level.
Level hand(const char* name, std::vector<std::string> map) { return Level{name, std::move(map), false, "", 0}; }
}  // namespace

// A record's position is its round index, because levelFor indexes this array directly; reordering
// entries changes which round shows which map.
const std::array<Level, HANDCRAFTED> LEVELS = {{
    hand("RAINBOW ROAD",
         {"............", "111111111111", "222222222222", "333333333333", "444444444444", "555555555555",
          "666666666666", "777777777777"}),
    hand("THE PYRAMID",
         {".....88.....", "....7777....", "...666666...", "..55555555..", ".4444?44444.", "333333333333",
          "2222x22x2222", "ssss....ssss"}),
    hand("SPACE INVADERS",
         {"..5......5..", "...5....5...", "..55555555..", ".55.5555.55.", "5555?55?5555", "5.55555555.5",
          "5.5......5.5", "...55..55...", "............", "gg..gggg..gg"}),
    hand("THE FORTRESS",
         {"gggggggggggg", "g..........g", "g.33333333.g", "g.3?4444?3.g", "g.34x55x43.g", "g.3?4444?3.g",
          "g.33333333.g", "g..........g", "gggg....gggg"}),
    hand("TWIN DIAMONDS",
         {"..2......6..", ".212....656.", "21x12..65x56", ".212....656.", "..2......6..", ".....ss.....",
          "....s??s....", ".....ss....."}),
    hand("COPPER BARS",
         {"ssssssssssss", "888888888888", "............", "777777777777", "ssssssssssss", "666666666666",
          "............", "555555555555", "xx..xxxx..xx"}),
    hand("CHECKMATE",
         {"1.2.3.4.5.6.", ".2.3.4.5.6.7", "3.4.5.?.7.8.", ".4.5.6.7.8.1", "5.6.7.8.1.2.", ".6.?.8.1.2.3",
          "g..g..g..g.."}),
    hand("MEGA CORE",
         {"?ssssssssss?", "s8888888888s", "s8777777778s", "s87?6666?78s", "s8766xx6678s", "s87?6666?78s",
          "s8777777778s", "s8888888888s", "............", "....gggg...."}),
}};

namespace {

// The order matters as much as the words: generateLevel picks by index, so a draw of 0.37 gives
// floor(7.4) = 7, FROZEN. Moving a word renames generated rounds, and a different length needs the
// 20 passed to pick changed too.
constexpr const char* ADJ[20] = {"NEON",    "CRIMSON", "HOLLOW",   "SILENT",   "SHATTERED", "ORBITAL", "ELECTRIC",
                                 "FROZEN",  "PRISM",   "SOLAR",    "ECHO",     "IRON",      "VELVET",  "QUANTUM",
                                 "BURNING", "DRIFTING", "COBALT",  "PHANTOM",  "GILDED",    "BINARY"};
constexpr const char* NOUN[20] = {"CATHEDRAL", "LATTICE", "SPIRAL",  "HIVE",   "CITADEL", "MAZE",    "GARDEN",
                                  "REACTOR",   "SIGNAL",  "CASCADE", "TEMPLE", "ARRAY",   "VORTEX",  "GRID",
                                  "ATLAS",     "BASTION", "NEBULA",  "CIRCUIT", "MONOLITH", "HARBOUR"};

// The order is tied to PATTERNS, which is indexed by these values, and to the pick of 0 to 6 that
// is cast to this type.
enum Pattern { NOISE, SPRITE, RINGS, WAVES, FORTRESS, PILLARS, DIAMONDS };

using OnGrid = std::vector<std::array<bool, 12>>;

// A draw scaled to a whole number in [0, n).
int pick(Rng& R, double n) { return int(std::floor(R() * n)); }

// Returns which cells hold a brick, before any colour or special. Each pattern consumes its own
// number of draws from R, so adding, dropping or reordering one shifts everything generateLevel
// draws afterwards.
OnGrid patternGrid(Pattern p, Rng& R, int rows, double d) {
  OnGrid on(size_t(rows), std::array<bool, 12>{});
  switch (p) {
    case NOISE: {
      const double prob = 0.5 + 0.25 * d;
      // Fills columns 0 to 5; the right half stays empty until generateLevel mirrors it, which it
      // does for NOISE and SPRITE without a draw.
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 6; ++c) on[r][c] = R() < prob;
      break;
    }
    case SPRITE: {
      // The body is at most 7 rows high, so with 11 rows it covers rows 1 to 7 and leaves 8 and 9
      // empty above the bottom row.
      const int h = std::min(rows - 2, 7);
      for (int r = 0; r < h; ++r)
        for (int c = 1; c <= 5; ++c) on[1 + r][c] = R() < 0.55;
      on[0].fill(true);
      // One draw decides the whole bottom row, not one per cell.
      on[rows - 1].fill(R() < 0.5);
      break;
    }
    case RINGS: {
      const double cr = (rows - 1) / 2.0, cc = 5.5;
      const int step = 1 + pick(R, 2);
      const bool diamond = R() < 0.5;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 12; ++c) {
          // Columns count 0.6 of a row, so the rings are wider than they are high.
          const double dr = std::fabs(r - cr), dc = std::fabs(c - cc) * 0.6;
          const double dist = diamond ? dr + dc : std::max(dr, dc);
          // The outermost of every step + 1 distance bands is left empty: with step 2, bands 0 and
          // 1 are filled, 2 is a gap, and 3 starts the next ring.
          on[r][c] = int(std::floor(dist)) % (step + 1) != step;
        }
      break;
    }
    case WAVES: {
      const double f = 0.4 + R() * 0.6;
      const double ph = R() * 6;
      const double amp = 1 + R() * 2;
      const int band = 1 + pick(R, 2);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 12; ++c) {
          const double y = (rows - 1) / 2.0 + std::sin(c * f + ph) * amp;
          on[r][c] = std::fabs(r - y) <= band || (r + c) % 5 == 0;
        }
      break;
    }
    case FORTRESS: {
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 12; ++c) {
          // The outer wall is solid and the ring just inside it stays empty. Only the core takes
          // draws, so the count depends on the number of rows.
          if (r == 0 || c == 0 || c == 11 || r == rows - 1)
            on[r][c] = true;
          else if (r > 1 && r < rows - 2 && c > 1 && c < 10)
            on[r][c] = R() < 0.8;
        }
      // The gate is centred and 4 to 8 columns wide: gate 2 clears columns 4 to 7, gate 4 clears 2
      // to 9.
      const int gate = 2 + pick(R, 3);
      for (int c = 6 - gate; c <= 5 + gate; ++c) on[rows - 1][c] = false;
      break;
    }
    case PILLARS: {
      const int w = 1 + pick(R, 2);
      const int gap = 1 + pick(R, 2);
      const int off = pick(R, 3);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 12; ++c) {
          bool pillar = (c + off) % (w + gap) < w;
          // The draw comes last in the condition, so it is spent on pillar cells of every fourth
          // row and nowhere else. Evaluating it earlier would change the stream.
          if (pillar && r % 4 == 3 && R() < 0.5) pillar = false;
          on[r][c] = pillar;
        }
      break;
    }
    case DIAMONDS: {
      const int size = 2 + pick(R, 2);
      const double cy = (rows - 1) / 2.0;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 12; ++c) {
          bool in = false;
          for (double x : {2.5, 8.5}) in = in || std::fabs(c - x) + std::fabs(r - cy) * 0.8 <= size;
          on[r][c] = in || (r == 0 && c % 2 == 0);
        }
      break;
    }
  }
  return on;
}

// Picks the rainbow digit by row, by distance from the centre, by a diagonal mix of both, or by a
// checker of row pairs and column parity. For scheme 2, base 6, row 3, column 0: floor((3 + 5.5) /
// 1.5) = 5, and (6 + 5) % 8 = 3 gives '4'.
char colourDigit(int scheme, int base, int r, int c) {
  int k = 0;
  const double dc = std::fabs(c - 5.5);
  switch (scheme) {
    case 0: k = r; break;
    case 1: k = int(std::floor(dc)); break;
    case 2: k = int(std::floor((r + dc) / 1.5)); break;
    default: k = r / 2 * 2 + c % 2; break;
  }
  return char('1' + (base + k) % 8);
}

}  // namespace

// Flood fill from the virtual row below the map, in the four straight directions. Gold blocks it,
// while other bricks count as passable since they can be broken. The virtual row above lets the
// walk pass over the top and come down behind a wall. Each row must have at least 12 characters.
std::vector<Cell> unreachable(const std::vector<std::string>& cells) {
  const int rows = int(cells.size());
  // Positions r = -1..rows (a virtual row above and below the map), stored at (r + 1) * 12 + c.
  std::vector<char> seen(size_t(rows + 2) * 12, 0);
  std::vector<Cell> todo;
  todo.reserve(seen.size());
  for (int c = 0; c < 12; ++c) {
    // Cells are marked when pushed, not when popped, so each enters the stack at most once and the
    // reserved capacity suffices.
    seen[size_t(rows + 1) * 12 + c] = 1;
    todo.push_back({rows, c});
  }
  while (!todo.empty()) {
    auto [r, c] = todo.back();
    todo.pop_back();
    const Cell next[4] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
    for (auto [nr, nc] : next) {
      if (nr < -1 || nr > rows || nc < 0 || nc > 11) continue;
      char& s = seen[size_t(nr + 1) * 12 + nc];
      if (s) continue;
      // The row check must come first: the virtual rows have no entry in cells.
      if (nr >= 0 && nr < rows && cells[nr][nc] == 'g') continue;
      s = 1;
      todo.push_back({nr, nc});
    }
  }
  std::vector<Cell> sealed;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 12; ++c) {
      const char ch = cells[r][c];
      if (ch != '.' && ch != 'g' && !seen[size_t(r + 1) * 12 + c]) sealed.push_back({r, c});
    }
  return sealed;
}

// Expects an index of 8 or more. The steps build on each other: shape, mirroring, colours,
// specials, then repairs that draw nothing from R.
Level generateLevel(int round) {
  const uint32_t seed = seedFor(round);
  Rng R = rng(seed);

  const double depth = double(round) - 8;
  // Difficulty runs from 0 at round 8 to 1 at round 32 and stays there. Round 20 has d = 0.5,
  // hence 7 + 1 rows plus 0 or 1, so 8 or 9.
  const double d = std::min(1.0, depth / 24);
  const int rows = 7 + int(std::floor(d * 3)) + pick(R, 2);

  const auto pattern = Pattern(pick(R, 7));
  OnGrid on = patternGrid(pattern, R, rows, d);

  // Short-circuiting means NOISE and SPRITE spend no draw here; the other patterns spend one.
  const bool mirror = pattern == NOISE || pattern == SPRITE || R() < 0.7;
  if (mirror)
    for (auto& row : on)
      for (int c = 6; c < 12; ++c) row[c] = row[11 - c];

  const int scheme = pick(R, 4);
  const int base = pick(R, 8);

  std::vector<std::string> cells(size_t(rows), std::string(12, '.'));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 12; ++c)
      if (on[r][c]) cells[r][c] = colourDigit(scheme, base, r, c);

  // Candidates come from the left half alone, because put also writes the mirrored cell. In an
  // unmirrored layout that can place a brick where the right half was empty.
  std::vector<Cell> filled;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 6; ++c)
      if (cells[r][c] != '.') filled.push_back({r, c});

  auto put = [&](Cell at, char ch) {
    cells[at.first][at.second] = ch;
    cells[at.first][11 - at.second] = ch;
  };

  // Silver and gold specials: one draw per filled cell.
  for (const Cell& at : filled) {
    const double x = R();
    // One draw serves both thresholds: at d = 0 silver takes 4% and gold 2%, at d = 1 silver takes
    // 20% and gold 8%. A gold result in the bottom row leaves the cell's colour unchanged.
    if (x < 0.04 + 0.16 * d)
      put(at, 's');
    else if (x < 0.06 + 0.22 * d && at.first < rows - 1)
      put(at, 'g');
  }

  // Fortress walls draw cell by cell and are not mirrored.
  if (pattern == FORTRESS)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 12; ++c) {
        const bool wall = r == 0 || c == 0 || c == 11 || r == rows - 1;
        if (wall && cells[r][c] != '.') cells[r][c] = R() < 0.35 + 0.4 * d ? 'g' : 's';
      }

  // Explosives, then mystery bricks: the bound is drawn afresh before every placement.
  auto scatter = [&](double spread, char ch) {
    // The bound is at least 1, so the first placement happens whenever there is a candidate. With
    // spread 2 the bound is 1 or 2: u = 0.6 gives 1 + floor(1.2) = 2. Picks may repeat a cell, and
    // a later '?' can replace an 'x' or a special. The failing check still costs one draw.
    for (int i = 0;;) {
      const double u = R();
      if (!(i < 1 + int(std::floor(u * spread)) && !filled.empty())) break;
      const double v = R();
      put(filled[size_t(std::floor(v * double(filled.size())))], ch);
      ++i;
    }
  };
  scatter(2 + 3 * d, 'x');
  scatter(2, '?');

  // A row of nothing but gold keeps gold only in its even columns.
  for (auto& row : cells) {
    bool any = false, allGold = true;
    for (char ch : row)
      if (ch != '.') {
        any = true;
        allGold = allGold && ch == 'g';
      }
    if (any && allGold)
      for (int c = 1; c < 12; c += 2)
        if (row[c] == 'g') row[c] = 's';
  }

  // Open sealed bricks: turn the gold nearest the first sealed brick (preferring below it) into silver.
  for (int pass = 0; pass < 200; ++pass) {
    const std::vector<Cell> sealed = unreachable(cells);
    if (sealed.empty()) break;
    const auto [sr, sc] = sealed.front();
    Cell best{-1, -1};
    double bestScore = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 12; ++c) {
        if (cells[r][c] != 'g') continue;
        // Distances are whole numbers, so the half point only breaks ties: gold 2 steps away below
        // scores 1.5 and beats 2 above, but loses to 1. Remaining ties go to the first in
        // row-major order.
        const double score = double(std::abs(r - sr) + std::abs(c - sc)) - (r > sr ? 0.5 : 0.0);
        if (best.first < 0 || score < bestScore) {
          best = {r, c};
          bestScore = score;
        }
      }
    if (best.first < 0) break;
    cells[best.first][best.second] = 's';
  }

  // At least 24 breakable bricks: fill empty cells from the top-left with their colour.
  int count = 0;
  // Gold is left out of the count because it does not break; silver, explosives and mystery bricks
  // are included.
  for (const auto& row : cells)
    for (char ch : row) count += ch != '.' && ch != 'g';
  for (int r = 0; r < rows && count < 24; ++r)
    for (int c = 0; c < 12 && count < 24; ++c)
      if (cells[r][c] == '.') {
        cells[r][c] = colourDigit(scheme, base, r, c);
        ++count;
      }

  // The name comes from its own stream so that it does not follow the layout.
  Rng N = rng(seed ^ 0x5BD1E995u);
  N();
  N();
  // Separate statements fix which draw feeds which word; inside one expression the order of the
  // two calls would be unspecified.
  const char* adj = ADJ[pick(N, 20)];
  const char* noun = NOUN[pick(N, 20)];

  Level lv;
  lv.name = std::string(adj) + " " + noun;
  lv.map = std::move(cells);
  lv.procedural = true;
  lv.pattern = PATTERNS[pattern];
  lv.seed = seed;
  return lv;
}

const Level& levelFor(int round) {
  // Must precede the handcrafted test, which a negative index would pass and then become a huge
  // array index.
  if (round < 0) throw std::out_of_range("round index " + std::to_string(round));
  if (round < HANDCRAFTED) return LEVELS[size_t(round)];
  // Generated rounds are kept for the whole run; map nodes never move, so references stay valid.
  static std::map<int, Level> cache;
  auto it = cache.find(round);
  // The lookup comes first because emplace's arguments are evaluated before it searches, so
  // calling it directly would generate the level on every request.
  if (it == cache.end()) it = cache.emplace(round, generateLevel(round)).first;
  return it->second;
}

}  // namespace zk
