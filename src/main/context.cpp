// Application context.
#include <stdexcept>

#include "assets/assets.h"
#include "leaderboard/client.h"
#include "main/context.h"

namespace zk {

AppContext buildContext() {
  // The smallest always-present entry proves the table is linked in and decodes.
  if (auto r = assets::get("/fonts/Audiowide-Regular.ttf"); !r) throw std::runtime_error(r.error);
  AppContext ctx;
  ctx.boardOrigin = defaultBoardOrigin();
  return ctx;
}

}  // namespace zk
