// The options overlay in either look: a dimmed stage, the panel, one line per row with its value, and
// a foot that says how to work it or why a key was refused.
#include "render/options_overlay.h"

#include <algorithm>
#include <string>

#include "game/game.h"
#include "render/drawing.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

using L = OptionsLayout;

// One look's fonts and colours for the overlay.
struct Look {
  Font title, row, value, foot;  // title: ARCADE only (the HUD panel has its own)
  Color heading, text, muted, selected, on, warn, rule;
};

const Look& lookOf(View v) {
  static const Look HUD_LOOK{FD(14), FU(15), FD(10), FU(11), HP.text, HP.text, HP.textMuted, HP.accent, HUD.green, HUD.red, LINE_DIM};
  static const Look ARCADE_LOOK{fonts::font("Audiowide", 400, 24), fonts::font("InterZK", 600, 14),
                                fonts::font("Audiowide", 400, 13), fonts::font("InterZK", 400, 11),
                                P.primary, P.text, P.textMuted, P.accent, P.primary, WARM.accent[0], rgba(255, 255, 255, 0.08)};
  return v == View::hud ? HUD_LOOK : ARCADE_LOOK;
}

std::string percentText(int v) { return std::to_string(v) + "%"; }

// A volume as ten steps between the lower and raise marks.
void volume(Canvas& c, const Look& k, int v, double y, bool hot) {
  const double x0 = L::VALUE_X, x1 = L::VALUE_X + L::VALUE_W;
  txt(c, "\u25c0", x0 + L::STEP_W / 2, y, k.value, hot ? k.selected : k.muted, TextAlign::center);
  txt(c, "\u25b6", x1 - L::STEP_W / 2, y, k.value, hot ? k.selected : k.muted, TextAlign::center);
  const double left = x0 + L::STEP_W, w = L::VALUE_W - 2 * L::STEP_W, cell = w / 10;
  for (int i = 0; i < 10; ++i) {
    c.fillStyle = i < v / 10 ? (hot ? k.selected : k.text) : k.rule;
    c.fillRect(left + i * cell + 1, y - 9, cell - 2, 8);
  }
  txt(c, percentText(v), left + w / 2, y + 11, k.foot, k.muted, TextAlign::center, 1);
}

// The value column of row r.
void value(Canvas& c, const Look& k, const Game& g, OptionRow r, double y, bool hot) {
  const Settings& s = g.settings;
  const double right = L::X + L::WIDTH - L::PAD;
  switch (r) {
    case OptionRow::master: return volume(c, k, s.master, y, hot);
    case OptionRow::music: return volume(c, k, s.music, y, hot);
    case OptionRow::effects: return volume(c, k, s.effects, y, hot);
    case OptionRow::fullscreen:
    case OptionRow::flashing:
    case OptionRow::motion: {
      const bool on = r == OptionRow::fullscreen ? g.display->fullscreen()
                      : r == OptionRow::flashing ? s.reduceFlashing
                                                  : s.reduceMotion;
      txt(c, on ? "ON" : "OFF", right, y + 4, k.value, on ? k.on : k.muted, TextAlign::right, 2);
      return;
    }
    case OptionRow::left:
    case OptionRow::right:
    case OptionRow::action:
    case OptionRow::pause: {
      const Control ctl = *controlOf(r);
      if (g.options.rebinding == ctl) {
        txt(c, "PRESS A KEY", right, y + 4, k.value, k.selected, TextAlign::right, 2);
        return;
      }
      const std::string label = keyLabel(s.key(ctl));
      // The key in a cap, as wide as its name.
      c.font = k.value;
      c.letterSpacing = 2;
      const double w = c.measureText(label).width + 18;
      c.letterSpacing = 0;
      c.strokeStyle = hot ? k.selected : k.muted;
      c.lineWidth = 1;
      c.beginPath();
      c.rrect(right - w + 0.5, y - 11.5, w - 1, 23, 4);
      c.stroke();
      txt(c, label, right - w / 2, y + 4, k.value, k.text, TextAlign::center, 2);
      return;
    }
    case OptionRow::defaults:
    case OptionRow::back: return;
  }
}

}  // namespace

void drawOptions(Canvas& c, const Game& g) {
  const OptionsMenu& m = g.options;
  if (!m.open) return;
  const bool hud = g.view == View::hud;
  const Look& k = lookOf(g.view);

  c.fillStyle = rgba(0, 0, 0, 0.5);
  c.fillRect(-20, -20, 1240, 840);
  if (hud) {
    hudPanel(c, L::X, L::Y, L::WIDTH, L::HEIGHT, "OPTIONS", "SYSTEM SETTINGS");
  } else {
    // The look's panel is glass over the field; over a busy title it needs a darker ground to be read.
    c.fillStyle = rgba(12, 10, 20, 0.8);
    c.beginPath();
    c.rrect(L::X, L::Y, L::WIDTH, L::HEIGHT, 16);
    c.fill();
    panel(c, L::X, L::Y, L::WIDTH, L::HEIGHT);
    txt(c, "OPTIONS", L::X + L::WIDTH / 2, L::Y + 48, k.title, k.heading, TextAlign::center, 2);
  }

  for (int i = 0; i < OPTION_ROWS; ++i) {
    const OptionRow r = OptionRow(i);
    const double top = L::rowTop(i), mid = top + L::ROW / 2;
    const bool hot = i == m.row;
    if (hot) {
      c.fillStyle = hud ? rgba(69, 163, 250, 0.12) : rgba(160, 136, 252, 0.16);
      c.beginPath();
      c.rrect(L::X + L::PAD / 2, top + 2, L::WIDTH - L::PAD, L::ROW - 4, hud ? 0 : 8);
      c.fill();
      if (hud) {
        c.fillStyle = k.selected;
        c.fillRect(L::X + L::PAD / 2, top + 2, 3, L::ROW - 4);
      }
    }
    // A rule above the keys and above the last two rows: the groups the rows fall in.
    if (r == OptionRow::left || r == OptionRow::defaults) {
      c.fillStyle = k.rule;
      c.fillRect(L::X + L::PAD, top, L::WIDTH - 2 * L::PAD, 1);
    }
    txt(c, rowLabel(r), L::X + L::PAD + 6, mid + 5, k.row, hot ? k.text : k.muted, TextAlign::left, hud ? 2 : 1);
    value(c, k, g, r, mid, hot);
  }

  const double foot = L::Y + L::HEIGHT - L::FOOT / 2 + 4;
  if (!m.message.empty())
    txt(c, m.message, L::X + L::WIDTH / 2, foot, k.foot, k.warn, TextAlign::center, 1);
  else if (m.rebinding)
    txt(c, "PRESS THE NEW KEY  \u00b7  ESC KEEPS THE OLD ONE", L::X + L::WIDTH / 2, foot, k.foot, k.muted, TextAlign::center, 1);
  else
    txt(c, "\u2191\u2193 CHOOSE  \u00b7  \u2190\u2192 CHANGE  \u00b7  ENTER SET  \u00b7  ESC CLOSE", L::X + L::WIDTH / 2, foot, k.foot,
        k.muted, TextAlign::center, 1);
}

}  // namespace zk
