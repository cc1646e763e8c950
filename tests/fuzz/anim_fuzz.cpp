// Animation files: any bytes load or are refused with a message naming the file; whatever loads can be
// instanced, driven through every input of every machine and drawn.
#include <stdexcept>
#include <string>

#include "anim/anim.h"
#include "anim/model.h"
#include "fuzz/fuzz.h"
#include "render/tokens.h"

namespace {

// Each artboard gets one instance that all its machines share, so a later machine starts from
// whatever pose the earlier ones left.
void play(const std::shared_ptr<const zk::anim::File>& file, zk::Raster& raster) {
  for (const std::string& name : file->artboardNames()) {
    zk::anim::Artboard ab(file, name);
    zk::anim::Bounds b = ab.bounds();
    ZK_FUZZ_CHECK(b.minX <= b.maxX && b.minY <= b.maxY);
    for (size_t run = 0; run < ab.def().runs.size(); run++) ab.setText(int(run), "ROUND 12 \u2738");
    for (const auto& m : ab.def().machines) {
      zk::anim::StateMachine sm(ab, m.name);
      for (int step = 0; step < 4; step++) {
        for (int i = 0; i < sm.inputCount(); i++) {
          switch (sm.inputType(i)) {
            // Over the four steps numbers run -0.5, 0.25, 1, 1.75, covering negative and
            // fractional values, while booleans alternate starting with true.
            case zk::anim::InputType::number: sm.setNumber(i, step * 0.75 - 0.5); break;
            case zk::anim::InputType::boolean: sm.setBool(i, step % 2 == 0); break;
            case zk::anim::InputType::trigger: sm.fire(i); break;
          }
        }
        // Three short steps, then a ten second jump that can carry an animation far past its end
        // in one call.
        sm.advance(step == 3 ? 10.0 : 0.2);
        raster.ctx().reset();
        ab.draw(raster.ctx(), 0, 0, raster.width(), raster.height());
      }
    }
    // Without a machine the loop above never draws, so the artboard is drawn once as loaded, in a
    // box inset from the raster's edges.
    if (ab.def().machines.empty()) ab.draw(raster.ctx(), 2, 2, 28, 20);
  }
}

}  // namespace

ZK_FUZZ_TARGET(anim) {
  // Static, so the typefaces load once per process and not for every input.
  static const bool faces = [] {
    std::string error;
    return zk::loadTypefaces(error);
  }();
  ZK_FUZZ_CHECK(faces);
  std::shared_ptr<const zk::anim::File> file;
  try {
    file = zk::anim::File::load(zk::fuzz::text(data, size), "fuzz.riv");
  } catch (const std::runtime_error& e) {
    // rfind() from position 0 matches only a prefix, so the message must begin with the name given
    // to load(). Exceptions not derived from runtime_error escape and count as failures.
    ZK_FUZZ_CHECK(std::string(e.what()).rfind("fuzz.riv", 0) == 0);
    return;
  }
  static zk::Raster raster(32, 32);
  play(file, raster);
}
