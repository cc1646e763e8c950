// The HUD's right panel, EVENT LEDGER: the newest fifteen entries of the event log.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "game/game.h"
#include "game/text.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

constexpr int ROWS = 15;
constexpr double ROW_TOP = 142, ROW_PITCH = 32;
constexpr double TEXT_ROOM = 128;  // units a ledger text may take

Color statusColor(std::string_view st) {
  if (st == "good") return HUD.green;
  if (st == "bad") return HUD.red;
  if (st == "warn") return HUD.orange;
  return HP.primary;
}

}  // namespace

void paintLedgerFixed(Canvas& c) {
  hudPanel(c, 948, 70, 228, 570, "EVENT LEDGER", "ALL EVENTS");
  txt(c, "T+", 962, 132, FU(9), HP.textMuted, TextAlign::left, 2);
  txt(c, "EVENT", 1004, 132, FU(9), HP.textMuted, TextAlign::left, 2);
  txt(c, "ST", 1162, 132, FU(9), HP.textMuted, TextAlign::right, 2);
}

namespace {

void paintLedger(Canvas& c, Drawing& d, const Game& g) {
  const State& S = g.S;
  const int n = std::min<int>(ROWS, int(S.log.size()));
  const Font textFont = FU(12.5);
  for (int i = 0; i < n; ++i) {
    const LogEntry& e = S.log[size_t(i)];
    const double y = ROW_TOP + ROW_PITCH * i;
    if (i == 0) {
      c.fillStyle = rgba(251, 136, 45, 0.08);
      c.fillRect(956, y, 212, 30);
      c.fillStyle = HUD.orange;
      c.fillRect(956, y, 2, 30);
    }
    txt(c, mmss(e.t), 962, y + 19, FU(11, 500), HP.textMuted);
    shortenToFit(c, textFont, e.text, TEXT_ROOM, d.text);
    txt(c, d.text, 1004, y + 14, textFont, i == 0 ? HP.text : hex(0xc9d3dd));
    txt(c, e.cls, 1004, y + 25, FU(8.5, 500), HP.textMuted, TextAlign::left, 1.5);
    const Color st = statusColor(e.st);
    c.save();
    c.shadowColor = st;
    c.shadowBlur = 6;
    c.fillStyle = st;
    c.beginPath();
    c.arc(1146, y + 15, 3, 0, 2 * M_PI);
    c.fill();
    c.restore();
    chevron(c, 1158, y + 15);
    c.fillStyle = rgba(255, 255, 255, 0.05);
    c.fillRect(960, y + 30, 204, 1);
  }
  if (n == 0) txt(c, "AWAITING TELEMETRY\u2026", 962, 166, FU(11), HP.textMuted, TextAlign::left, 2);
  d.text.assign(pad2((long long)S.log.size())).append(" RECORDS / ROUND ").append(pad2(S.round + 1));
  txt(c, d.text, 962, 628, FU(9), HP.textMuted, TextAlign::left, 2);
}

// Keeps the ledger's own raster up to date, painting it anew when what the ledger shows has changed, and
// copies it onto the layer: false when the layer must be painted instead (shaken, clipped, or already
// drawn on where the ledger goes). The raster follows every frame, shaken ones too, so that it is made and
// first painted on the first frame and not mid-game on the first still one.
bool ledgerFromCache(Drawing& d, const Game& g) {
  HudDrawing& h = d.hudCaches();
  Canvas& c = d.ctx;
  const Raster* base = h.base.image.raster.get();
  if (!h.ledgerCached || !base) return false;
  if (!h.ledger || h.ledger->width() != c.width() || h.ledger->height() != c.height()) {
    h.ledger = std::make_unique<Raster>(c.width(), c.height());
    h.ledgerKey.clear();
    // The key is built every frame and swapped with the last one: with room for a full ledger's (its
    // entries are short game texts, well under 2 KB in all) neither grows, and so allocates, as the log fills.
    h.ledgerKey.reserve(4096), h.ledgerNext.reserve(4096);
  }
  const State& S = g.S;
  std::string& key = h.ledgerNext;  // everything the ledger shows, in its words
  key.clear();
  for (int i = 0; i < std::min<int>(ROWS, int(S.log.size())); ++i) {
    const LogEntry& e = S.log[size_t(i)];
    key.append(mmss(e.t)).append(1, '\x1f').append(e.text).append(1, '\x1f').append(e.cls).append(1, '\x1f');
    key.append(e.st).append(1, '\x1e');
  }
  key.append(std::to_string(S.log.size())).append(1, '/').append(std::to_string(S.round)).append(1, '/');
  key.append(std::to_string(base->id())).append(1, '.').append(std::to_string(base->changes()));
  Canvas& lc = h.ledger->ctx();
  if (key != h.ledgerKey) {
    // The same base art in the same place as on the layer, and the same canvas state, so the same pixels.
    lc.replaceWith(*base, h.base.x0, h.base.y0);
    lc.reset();
    lc.setTransform(d.scale, 0, 0, d.scale, 0, 0);
    paintLedger(lc, d, g);
    lc.check();  // kept only when whole
    std::swap(h.ledgerKey, key);
  }
  if (d.sx != 0 || d.sy != 0 || c.clipped() || !c.holdsBase(*base, h.base.x0, h.base.y0)) return false;
  return !c.drewIn(lc.drawn()) && c.copySpans(*h.ledger, lc.drawn());
}

}  // namespace

// The ledger changes a few times a second at most: it is copied from its own raster while it shows the
// same, over the same art. It draws from the canvas's default styles and leaves the canvas as found.
void drawHudLedger(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  c.save();
  c.defaultStyles();
  c.beginPath();
  d.home();
  if (!ledgerFromCache(d, g)) paintLedger(c, d, g);
  c.restore();
}

}  // namespace zk
