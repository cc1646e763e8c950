// assetpack: compresses every file under the given roots with Brotli into one blob, and writes the
// assembler file that links the blob into the executable, the C++ index of the table and a manifest
// (table path, source file) that the tests use.
//
//   assetpack OUT_DIR ROOT=PREFIX [ROOT=PREFIX...]
//
// Compressing everything at the highest quality takes long, so each compressed stream is kept in
// OUT_DIR/cache under a hash of its input and settings, and only new inputs are compressed. An output
// whose content did not change is not rewritten: nothing downstream rebuilds for a touched input.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeIfChanged(const fs::path& p, const std::string& data) {
  std::error_code ec;
  if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) == data.size() && readFile(p) == data) return;
  fs::path tmp = p;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

BrotliEncoderMode modeFor(const std::string& path) {
  if (path.ends_with(".ttf")) return BROTLI_MODE_FONT;
  if (path.ends_with(".json")) return BROTLI_MODE_TEXT;
  return BROTLI_MODE_GENERIC;
}

// Already-compressed media gain about 2 % at the top quality, for a hundred times the time.
int qualityFor(const std::string& path) {
  for (const char* ext : {".mp3", ".jpg", ".jpeg", ".png"})
    if (path.ends_with(ext)) return 5;
  return BROTLI_MAX_QUALITY;
}

// Cache file name of one compressed stream: 64-bit FNV-1a over the settings and the bytes, and the size.
std::string cacheName(const std::string& data, const std::string& path) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (int v : {qualityFor(path), BROTLI_MAX_WINDOW_BITS, int(modeFor(path))}) mix(static_cast<unsigned char>(v));
  for (unsigned char c : data) mix(c);
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%zu.br", static_cast<unsigned long long>(h), data.size());
  return name;
}

std::string compress(const std::string& data, const std::string& path) {
  size_t cap = BrotliEncoderMaxCompressedSize(data.size());
  if (cap == 0) cap = data.size() + 1024;
  std::string out(cap, '\0');
  size_t outSize = cap;
  BrotliEncoderMode mode = modeFor(path);
  if (!BrotliEncoderCompress(qualityFor(path), BROTLI_MAX_WINDOW_BITS, mode, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &outSize,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed on " + path);
  out.resize(outSize);
  return out;
}

// C string literal for a path: the paths are ours, but quote anything odd anyway.
std::string quoted(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') r += '\\', r += char(c);
    else if (c < 0x20 || c >= 0x7f) { char b[8]; std::snprintf(b, sizeof b, "\\%03o", c); r += b; }
    else r += char(c);
  }
  return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: assetpack OUT_DIR ROOT=PREFIX...\n";
    return 2;
  }
  try {
    const fs::path outDir = argv[1];
    std::map<std::string, fs::path> files;  // table path → source, sorted by path
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.rfind('=');
      if (eq == std::string::npos) throw std::runtime_error("expected ROOT=PREFIX: " + arg);
      fs::path root = arg.substr(0, eq);
      std::string prefix = arg.substr(eq + 1);
      if (prefix.empty() || prefix[0] != '/') throw std::runtime_error("prefix must start with /: " + arg);
      if (prefix.back() != '/') prefix += '/';
      if (!fs::exists(root)) continue;
      for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        auto rel = fs::relative(e.path(), root).generic_string();
        if (rel.starts_with(".")) continue;  // editor and VCS droppings
        std::string key = prefix + rel;
        if (!files.emplace(key, e.path()).second) throw std::runtime_error("duplicate asset path " + key);
      }
    }

    const fs::path cacheDir = outDir / "cache";
    fs::create_directories(cacheDir);
    std::vector<std::string> names;  // cache entry of each file, in table order
    std::vector<bool> isNew;         // compressed in this run
    std::vector<size_t> raws;        // uncompressed size of each file
    std::vector<std::future<std::string>> jobs;
    size_t fresh = 0;
    for (auto& [key, src] : files) {
      std::string data = readFile(src);
      raws.push_back(data.size());
      names.push_back(cacheName(data, key));
      fs::path cached = cacheDir / names.back();
      isNew.push_back(!fs::exists(cached));
      if (!isNew.back()) {
        jobs.push_back(std::async(std::launch::deferred, [cached] { return readFile(cached); }));
        continue;
      }
      ++fresh;
      jobs.push_back(std::async(std::launch::async, [key = key, data = std::move(data)] { return compress(data, key); }));
    }

    std::ostringstream bin, index, manifest;
    index << "// Generated by assetpack: the embedded asset table's index.\n"
             "#include \"assets/table.h\"\n\nnamespace zk::assets {\n\nconst Entry TABLE[] = {\n";
    size_t offset = 0, i = 0;
    for (auto& [key, src] : files) {
      std::string z = jobs[i].get();
      if (isNew[i]) writeIfChanged(cacheDir / names[i], z);  // here, not in the jobs: equal files share an entry
      ++i;
      const size_t raw = raws[i - 1];
      bin.write(z.data(), std::streamsize(z.size()));
      index << "    {" << quoted(key) << ", " << offset << "u, " << z.size() << "u, " << raw << "u},\n";
      manifest << key << '\t' << fs::absolute(src).string() << '\n';
      offset += z.size();
    }
    if (files.empty()) index << "    {\"\", 0u, 0u, 0u},\n";
    index << "};\nconst size_t TABLE_SIZE = " << files.size() << ";\n\n}  // namespace zk::assets\n";

    std::ostringstream s;
    s << "/* Generated by assetpack: links the compressed asset blob into read-only data. */\n"
         "    .section .rodata.zk_assets,\"a\",@progbits\n"
         "    .balign 16\n"
         "    .globl zk_assets_blob\n"
         "zk_assets_blob:\n"
         "    .incbin " << quoted(fs::absolute(outDir / "assets.bin").string()) << "\n"
         "    .byte 0\n"
         "    .section .note.GNU-stack,\"\",@progbits\n";
    writeIfChanged(outDir / "assets.bin", bin.str());
    writeIfChanged(outDir / "assets_index.cpp", index.str());
    writeIfChanged(outDir / "assets_manifest.tsv", manifest.str());
    writeIfChanged(outDir / "assets_blob.S", s.str());

    // Entries no file uses any more would only pile up.
    for (auto& e : fs::directory_iterator(cacheDir))
      if (std::find(names.begin(), names.end(), e.path().filename().string()) == names.end()) fs::remove(e.path());
    std::cout << "assetpack: " << files.size() << " assets (" << fresh << " compressed anew), " << offset
              << " bytes compressed\n";
  } catch (const std::exception& e) {
    std::cerr << "assetpack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
