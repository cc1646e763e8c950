// The Hall of Fame controller's state machine and the panel's place over the layers.
#include "leaderboard/hall_of_fame.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "canvas/canvas.h"
#include "game/geometry.h"
#include "game/text.h"
#include "platform/store.h"
#include "platform/surface.h"
#include "platform/timers.h"

namespace zk {

namespace {

constexpr double FOCUS_DELAY_MS = 50;
constexpr double BLINK_MS = 530;  // caret on, then off, as long each
constexpr double WHEEL_STEP = 48; // stage units per wheel notch
constexpr double GLOW_MARGIN = 48;  // stage units around the panel for the ARCADE glow
const char* const META = "GLOBAL \u00b7 TOP 20";

std::string upper(const std::string& s) { return encodeUtf8(upperCase(decodeUtf8(s))); }

// The rank of the row a submission made, when a later list shows it: one more row of that name, score
// and round than the list held before (the newest of equal rows ranks last among them).
std::optional<long long> arrived(const Scores& before, const std::optional<Scores>& after, const std::string& name,
                                 long long score, long long round) {
  if (!after) return std::nullopt;
  auto same = [&](const ScoreEntry& e) { return e.name == name && e.score == score && e.round == round; };
  long long rank = 0;
  ptrdiff_t had = std::count_if(before.begin(), before.end(), same), has = 0;
  for (const ScoreEntry& e : *after)
    if (same(e)) ++has, rank = e.rank;
  return has > had ? std::optional(rank) : std::nullopt;
}

}  // namespace

HallOfFame::HallOfFame(Timers& timers, Store& store, ClockFn clock, const View& view,
                       std::unique_ptr<LeaderboardClient> client)
    : timers_(timers), store_(store), clock_(std::move(clock)), view_(view), client_(std::move(client)) {
  // A failing store reads as empty; a stored name is shown as typed, within the field's limit.
  savedName_ = store_.get("zenthrak-name").value_or("");
  panel_.meta = META;
}

HallOfFame::~HallOfFame() {
  if (focusTimer_) timers_.clear(focusTimer_);
}

PanelLayout HallOfFame::layout() const {
  PanelState s = panel_;  // the look follows the view at the time of asking
  s.hud = view_ != View::arcade;
  return layoutPanel(s, px_);
}

bool HallOfFame::covers(double x, double y) const { return isOpen() && layout().panel.contains(x, y); }

std::optional<Rect> HallOfFame::fieldRect() const {
  if (!isOpen() || !panel_.form) return std::nullopt;
  return layout().field;
}

void HallOfFame::open(const char* state) {
  state_ = state;
  ++gen_;
  changed();
}

void HallOfFame::toList() {
  panel_.form = false;
  state_ = "list";
  panel_.cont = true;
  // The list may have grown into the form's room: keep the scroll in range, as a browser would.
  panel_.scroll = std::clamp(panel_.scroll, 0.0, layout().maxScroll);
  changed();
}

void HallOfFame::fill(const std::optional<Scores>& scores, long long highlight) {
  panel_.highlight = 0;
  if (!scores) {
    panel_.message = "LEADERBOARD OFFLINE";
    panel_.rows.clear();
  } else if (scores->empty()) {
    panel_.message = "NO SCORES YET \u2014 BE THE FIRST";
    panel_.rows.clear();
  } else {
    panel_.message.reset();
    panel_.rows = *scores;
    panel_.highlight = highlight;
  }
  PanelLayout l = layout();
  panel_.scroll = std::clamp(panel_.scroll, 0.0, l.maxScroll);
  if (auto top = l.rowTop(panel_, highlight)) {
    // Into view with the least movement; not at all when it already shows.
    if (*top < panel_.scroll) panel_.scroll = *top;
    else if (*top + l.rowH > panel_.scroll + l.list.h) panel_.scroll = *top + l.rowH - l.list.h;
  }
  changed();
}

void HallOfFame::show() {
  panel_.meta = META;
  panel_.note.clear();
  panel_.form = false;
  panel_.focused = false;
  pending_.reset();
  onContinue_ = nullptr;  // browsing returns nowhere
  panel_.message = "LOADING\u2026";
  panel_.rows.clear();
  panel_.scroll = 0;
  open("list");
  panel_.cont = true;
  const unsigned gen = gen_;
  client_->fetchScores([this, gen](const FetchResult& r) {
    if (gen != gen_ || state_ != "list") return;  // closed (or opened anew) meanwhile
    fill(r.scores);
  });
}

void HallOfFame::gameOver(long long score, int round, std::function<void()> done) {
  lastScore = score;
  lastRound = round;
  onContinue_ = std::move(done);
  panel_.meta = META;
  panel_.note.clear();
  panel_.form = false;
  panel_.focused = false;
  panel_.cont = false;
  pending_.reset();
  panel_.message = "CONTACTING LEADERBOARD\u2026";
  panel_.rows.clear();
  panel_.scroll = 0;
  open("list");
  const unsigned gen = gen_;
  client_->fetchScores([this, gen, score, round](const FetchResult& r) {
    // A late answer after the panel was closed leaves it closed and asks for no name.
    if (gen != gen_ || state_ != "list") return;
    fill(r.scores);
    const Scores* list = r.scores ? &*r.scores : nullptr;
    bool qualifies = list && score > 0 && (int(list->size()) < TOP || score > list->back().score);
    if (qualifies) {
      long long rank = 1;
      for (const ScoreEntry& e : *list) rank += e.score >= score;
      pending_ = Pending{score, round};
      panel_.label = "NEW HIGH SCORE \u00b7 RANK #" + std::to_string(rank) + " \u00b7 " + fmt(score);
      panel_.field.set(savedName_);
      panel_.form = true;
      panel_.busy = false;
      state_ = "entry";
      changed();
      fill(r.scores);  // the form takes room from the list: keep the scroll in range
      if (focusTimer_) timers_.clear(focusTimer_);
      focusTimer_ = timers_.setTimeout(
          [this, gen] {
            focusTimer_ = 0;
            if (gen == gen_ && state_ == "entry" && !panel_.busy) focusField(true);
          },
          FOCUS_DELAY_MS);
      return;
    }
    if (!list) panel_.note = "SCORES COULD NOT BE REACHED";
    else if (score > 0 && !list->empty())
      panel_.note = "YOUR SCORE " + fmt(score) + " \u00b7 TOP 20 NEEDS " + fmt(list->back().score + 1);
    else panel_.note.clear();
    toList();
  });
}

void HallOfFame::close() {
  if (state_ == "closed" || state_ == "entry") return;
  state_ = "closed";
  ++gen_;
  panel_.focused = false;
  panel_.hover = Hot::none;
  changed();
  if (auto done = std::exchange(onContinue_, nullptr)) done();
}

void HallOfFame::focusField(bool selectAll) {
  panel_.focused = true;
  if (selectAll) panel_.field.selectAll();
  blinkFrom_ = clock_();
  changed();
}

void HallOfFame::leaveEntry() {
  panel_.focused = false;
  panel_.busy = false;
  pending_.reset();
  toList();
}

void HallOfFame::submit() {
  std::string name = cleanName(panel_.field.text());
  if (name.empty() || !pending_) {
    focusField(false);
    return;
  }
  panel_.busy = true;
  changed();
  const Pending p = *pending_;
  const unsigned gen = gen_;
  Scores before = panel_.message ? Scores{} : panel_.rows;
  client_->submitScore(name, p.score, p.round, [this, gen, name, p, before](const SubmitResult& r) {
    if (!r.timedOut) return submitted(gen, name, p, r);
    // No answer in time, but the service may have stored it: the list tells.
    client_->fetchScores([this, gen, name, p, before, r](const FetchResult& f) {
      if (auto rank = arrived(before, f.scores, name, p.score, p.round))
        return submitted(gen, name, p, SubmitResult{true, false, "", rank, f.scores});
      submitted(gen, name, p, r);
    });
  });
}

void HallOfFame::submitted(unsigned gen, const std::string& name, const Pending& p, const SubmitResult& r) {
  if (r.ok) {
    // The score stands under this name, whatever the panel shows by now.
    store_.set("zenthrak-name", name);  // a failing store is ignored: the name is simply not kept
    savedName_ = name;
  }
  if (gen != gen_) return;  // closed (or opened anew) meanwhile
  if (r.ok) {
    long long rank = r.rank.value_or(0);
    if (!rank && r.scores)  // no usable rank in the answer: find the row just entered
      for (const ScoreEntry& e : *r.scores)
        if (e.name == name && e.score == p.score) {
          rank = e.rank;
          break;
        }
    panel_.note = rank ? "RANK #" + std::to_string(rank) + " \u00b7 " + fmt(p.score) : fmt(p.score);
    // An answer without a list keeps the list shown: the score is in, only the new list is missing.
    if (r.scores) fill(r.scores, rank);
  } else {
    panel_.note = "COULD NOT SUBMIT (" + upper(r.error) + ")";
  }
  // The player may have left the entry while it was under way; the outcome still shows in the note.
  if (state_ == "entry") leaveEntry();
  else changed();
}

void HallOfFame::key(const std::string& k) {
  if (!typing()) return;
  if (k == "Escape") {
    leaveEntry();  // also while a submission is under way: its outcome still reaches the note
  } else if (panel_.busy) {
    return;  // a submission under way takes no edits
  } else if (k == "Enter") {
    submit();
  } else if (panel_.field.key(k)) {
    blinkFrom_ = clock_();
    changed();
  }
}

void HallOfFame::text(const std::string& typed) {
  if (!typing() || panel_.busy) return;
  panel_.field.insert(typed);
  blinkFrom_ = clock_();
  changed();
}

bool HallOfFame::press(double x, double y) {
  if (!isOpen()) return false;
  PanelLayout l = layout();
  if (!l.panel.contains(x, y)) return false;
  if (panel_.cont && l.cont.contains(x, y)) {
    close();
  } else if (panel_.form && !panel_.busy && state_ == "entry") {
    if (l.submit.contains(x, y)) {
      submit();
    } else if (l.field.contains(x, y)) {
      PanelState s = panel_;
      s.hud = view_ != View::arcade;
      bool had = panel_.focused;
      focusField(false);
      panel_.field.moveCaret(fieldIndexAt(s, l, x));
      if (!had) blinkFrom_ = clock_();
    }
  }
  return true;
}

void HallOfFame::confirm() {
  if (state_ == "entry" && !panel_.busy) submit();
}

void HallOfFame::back() {
  if (state_ == "entry") leaveEntry();
}

Hot HallOfFame::hotAt(const PanelLayout& l, double x, double y) const {
  if (!isOpen()) return Hot::none;
  if (panel_.cont && l.cont.contains(x, y)) return Hot::cont;
  if (panel_.form && !panel_.busy && l.submit.contains(x, y)) return Hot::submit;
  if (panel_.form && !panel_.busy && l.field.contains(x, y)) return Hot::field;
  return Hot::none;
}

void HallOfFame::hover(double x, double y) {
  pointer_ = {x, y};
  Hot hot = isOpen() ? hotAt(layout(), x, y) : Hot::none;
  if (hot != panel_.hover) {
    panel_.hover = hot;
    changed();
  }
}

Cursor HallOfFame::cursor() const {
  // The hover is brought up to date when the panel redraws; a part that went away since shows no hand.
  switch (isOpen() ? panel_.hover : Hot::none) {
    case Hot::cont: return panel_.cont ? Cursor::hand : Cursor::arrow;
    case Hot::submit: return panel_.form && !panel_.busy ? Cursor::hand : Cursor::arrow;
    case Hot::field: return panel_.form && !panel_.busy ? Cursor::text : Cursor::arrow;
    case Hot::none: break;
  }
  return Cursor::arrow;
}

bool HallOfFame::wheel(double x, double y, double dy) {
  if (!isOpen()) return false;
  PanelLayout l = layout();
  if (!l.panel.contains(x, y)) return false;
  double s = std::clamp(panel_.scroll + dy * WHEEL_STEP, 0.0, l.maxScroll);
  if (s != panel_.scroll) {
    panel_.scroll = s;
    changed();
  }
  return true;
}

bool HallOfFame::caretOn() const {
  if (!typing()) return false;
  return std::fmod(std::max(0.0, clock_() - blinkFrom_), 2 * BLINK_MS) < BLINK_MS;
}

void HallOfFame::poll() { client_->poll(); }

void HallOfFame::settle(double ms) { client_->settle(ms); }

void HallOfFame::setStageWidth(double cssW) {
  double px = cssW > 0 && std::isfinite(cssW) ? W / cssW : 1;
  if (px != px_) {
    px_ = px;
    changed();
  }
}

void HallOfFame::draw(Surface& top, double scale) {
  if (!isOpen() || !(scale > 0)) return;
  panel_.hud = view_ != View::arcade;
  panel_.caretOn = caretOn();
  if (drawnRev_ != rev_ || drawnCaret_ != panel_.caretOn || drawnHud_ != panel_.hud || drawnScale_ != scale || !image_) {
    PanelLayout l = layoutPanel(panel_, px_);
    // The parts may have moved under a resting pointer.
    if (pointer_) panel_.hover = hotAt(l, pointer_->first, pointer_->second);
    panel_.scroll = std::clamp(panel_.scroll, 0.0, l.maxScroll);
    int x0 = int(std::floor((l.panel.x - GLOW_MARGIN) * scale)), y0 = int(std::floor((l.panel.y - GLOW_MARGIN) * scale));
    int x1 = int(std::ceil((l.panel.x + l.panel.w + GLOW_MARGIN) * scale));
    int y1 = int(std::ceil((l.panel.y + l.panel.h + GLOW_MARGIN) * scale));
    if (!image_ || image_->width() != x1 - x0 || image_->height() != y1 - y0)
      image_ = std::make_unique<Raster>(x1 - x0, y1 - y0);
    else
      cairo_surface_flush(image_->surface()), image_->ctx().reset(), image_->ctx().clearRect(0, 0, x1 - x0, y1 - y0);
    Canvas& c = image_->ctx();
    c.reset();
    c.setTransform(scale, 0, 0, scale, -x0, -y0);
    drawPanel(c, panel_, l);
    image_->flush();
    imageX_ = x0, imageY_ = y0;
    drawnRev_ = rev_, drawnCaret_ = panel_.caretOn, drawnHud_ = panel_.hud, drawnScale_ = scale;
  }
  cairo_t* cr = cairo_create(top.cairo());
  cairo_set_source_surface(cr, image_->surface(), imageX_, imageY_);
  cairo_paint(cr);
  cairo_destroy(cr);
  top.markDirty();
}

nlohmann::json HallOfFame::dump() const {
  using json = nlohmann::json;
  json rows = json::array();
  if (!panel_.message)
    for (const ScoreEntry& e : panel_.rows)
      rows.push_back({{"rank", e.rank},
                      {"name", e.name},
                      {"round", e.round},
                      {"platform", e.platform},
                      {"score", e.score},
                      {"highlighted", panel_.highlight > 0 && e.rank == panel_.highlight}});
  PanelLayout l = layout();
  return {{"open", isOpen()},
          {"entering", isEntering()},
          {"state", state_},
          {"meta", panel_.meta},
          {"message", panel_.message ? json(*panel_.message) : json()},
          {"rows", rows},
          {"note", panel_.note},
          {"form", panel_.form},
          {"label", panel_.label},
          {"field", panel_.field.text()},
          {"selection", {panel_.field.selStart(), panel_.field.selEnd()}},
          {"focused", typing()},
          {"busy", panel_.busy},
          {"continue", panel_.cont},
          {"pending", pending_ ? json{{"score", pending_->score}, {"round", pending_->round}} : json()},
          {"scroll", panel_.scroll},
          {"maxScroll", l.maxScroll},
          {"panel", {l.panel.x, l.panel.y, l.panel.w, l.panel.h}}};
}

std::unique_ptr<HallOfFame> createHallOfFame(Timers& timers, Store& store, ClockFn clock, const View& view,
                                        const std::string& origin) {
  return std::make_unique<HallOfFame>(timers, store, std::move(clock), view,
                                      std::make_unique<LeaderboardClient>(origin, platformTag()));
}

}  // namespace zk
