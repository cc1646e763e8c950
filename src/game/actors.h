// What the simulation tells the presentation: banner texts, paddle inputs and actor factories. Plain
// values and small hooks, so the animation code plugs in later.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "game/modes.h"
#include "platform/pointer.h"

namespace zk {

class RiveActor;

// The text runs and the last trigger shared by both views' banner actors (they always agree, so the
// view can switch during a message). `fired` counts triggers so a repeated one is still seen.
struct Banner {
  std::string head;     // text run "headline"
  std::string sub;      // text run "sub"
  std::string trigger;  // last trigger fired: "flash", "enter" or "exit"
  int fired = 0;        // triggers fired so far
};

// Inputs of both views' paddle actors, set by the paddle step.
struct PaddleActors {
  double size = 20;     // number "size": the eased size parameter
  bool laser = false;   // bool "laser"
  bool magnet = false;  // bool "magnet"
  int hits = 0;         // trigger "hit", counted
};

// Makers and drivers of animation actors; unset members mean "no actor" and are skipped.
struct ActorHooks {
  std::function<std::shared_ptr<RiveActor>(char kind, View view)> makeCapsule;
  std::function<std::shared_ptr<RiveActor>(View view)> makeTitle;  // newTitle()
  std::function<void(RiveActor&, double dt)> advance;
  std::function<void(double dt)> advancePlay;    // paddle actors and legend chips; not while paused
  std::function<void(double dt)> advanceAlways;  // backdrop or orbits, and the banners; also while paused
  std::function<void(const Banner&)> banner;     // a trigger was fired: texts and trigger to both banners
  std::function<void(const Banner&)> bannerText; // only the texts changed
};

// The held-key set: key values down now, looked up without building strings.
using HeldKeys = std::set<std::string, std::less<>>;

}  // namespace zk
