// The stage rectangle in the window.
#include "platform/layer_stack.h"

#include <algorithm>

namespace zk {

StageRect stageRect(double winW, double winH) {
  double w = std::min(winW, winH * 1.5);
  double h = w * 2 / 3;
  return {(winW - w) / 2, (winH - h) / 2, w, h};
}

}  // namespace zk
