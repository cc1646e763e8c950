// Every saved fuzz input, run once through its target: the corpora are regression tests of the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"

namespace zk::fuzz {

namespace {

std::map<std::string, Target>& targets() {
  static std::map<std::string, Target> m;
  return m;
}

std::vector<std::string> names() {
  std::vector<std::string> v;
  for (auto& [name, t] : targets()) v.push_back(name);
  return v;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryInputRunsCleanly) {
  const std::filesystem::path dir = std::filesystem::path(ZK_FUZZ_CORPUS) / GetParam();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus folder " << dir;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "empty corpus " << dir;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(in.bad());
    // A copy of exactly the file's size, so the sanitizers see any read past its end.
    auto data = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    // A target lets nothing escape; name the input when something does.
    try {
      targets().at(GetParam())(data.get(), bytes.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << f.filename() << ": exception escaped the reader: " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Corpus, testing::ValuesIn(names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

Registrar::Registrar(const char* name, Target target) { targets()[name] = target; }

}  // namespace zk::fuzz
