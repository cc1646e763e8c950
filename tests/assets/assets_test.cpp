// Embedded asset store: every entry decodes to its source's bytes; lookups are exact.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "assets/assets.h"

namespace zk {
namespace {

// Each line holds an asset path, a tab and the path of its source file; only the first tab splits.
// A manifest that cannot be opened gives an empty map, which the caller has to check, or its loop
// would pass without testing anything.
std::map<std::string, std::string> manifest() {
  std::map<std::string, std::string> m;
  std::ifstream in(ZK_ASSET_MANIFEST);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    m[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return m;
}

// An unreadable file gives an empty vector rather than an error, so it shows up as a mismatch
// against the decoded bytes.
std::vector<uint8_t> readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Assets, EveryEntryDecodesToExactlyItsSourceFile) {
  auto m = manifest();
  ASSERT_FALSE(m.empty());
  // With every manifest path looked up below, equal counts also rule out entries in the table that
  // the manifest does not list.
  EXPECT_EQ(assets::paths().size(), m.size());
  for (auto& [path, src] : m) {
    auto r = assets::get(path);
    ASSERT_TRUE(r) << path << ": " << r.error;
    EXPECT_TRUE(r.data == readFile(src)) << path;
  }
}

TEST(Assets, TheGameDataIsInTheTable) {
  for (const char* p : {"/fonts/Audiowide-Regular.ttf", "/fonts/Michroma-Regular.ttf", "/fonts/Rajdhani-Medium.ttf",
                        "/fonts/Rajdhani-SemiBold.ttf", "/fonts/inter.ttf", "/fonts/inter-semibold.ttf",
                        "/fonts/DejaVuSans.ttf", "/earth/day.jpg", "/earth/night.jpg", "/earth/clouds.jpg"})
    EXPECT_TRUE(assets::get(p)) << p;
}

TEST(Assets, RelativePathsGetALeadingSlash) {
  auto a = assets::get("earth/clouds.jpg"), b = assets::get("/earth/clouds.jpg");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.data, b.data);
}

TEST(Assets, EachCallReturnsAFreshBuffer) {
  auto a = assets::get("/fonts/inter.ttf");
  // Flips every bit of the first byte. If both calls shared storage, b would show the flipped byte
  // too and the two would compare equal.
  a.data[0] ^= 0xff;
  auto b = assets::get("/fonts/inter.ttf");
  EXPECT_NE(a.data[0], b.data[0]);
}

TEST(Assets, CaseVariantsFoldersAndStrangersAreNotFound) {
  for (const char* p : {"/Earth/clouds.jpg", "/earth/Clouds.jpg", "/EARTH/CLOUDS.JPG", "/earth", "/earth/", "/fonts",
                        "", "/", "/earth/clouds.jpg/", "//earth/clouds.jpg", "/earth/../earth/clouds.jpg"}) {
    auto r = assets::get(p);
    // A miss has to be complete: its own status, no bytes, and a message the caller can print.
    EXPECT_EQ(r.status, assets::Status::notFound) << p;
    EXPECT_TRUE(r.data.empty());
    EXPECT_FALSE(r.error.empty());
  }
}

}  // namespace
}  // namespace zk
