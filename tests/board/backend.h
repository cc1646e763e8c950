// Test fixture: every service test runs once on a SQLite file and once on a throwaway PostgreSQL.
#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "board/harness.h"

namespace zk::board::test {

// One cluster per test process, started on first use; ctest runs each test in a process of its own.
inline harness::PgCluster& cluster() {
  static std::unique_ptr<harness::PgCluster> c = std::make_unique<harness::PgCluster>();
  return *c;
}

class Backend : public testing::TestWithParam<std::string> {
 protected:
  // A fresh, empty database of the backend under test, as a --db value.
  std::string freshDb() {
    if (GetParam() == "sqlite") return "sqlite:" + (dir_.path / ("db" + std::to_string(++n_) + ".sqlite")).string();
    return cluster().createDatabase();
  }
  harness::TempDir dir_;
  int n_ = 0;
};

inline std::string backendName(const testing::TestParamInfo<std::string>& i) { return i.param; }

#define ZK_BOARD_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values("sqlite", "postgresql"), backendName)

struct Reply {
  int status = 0;  // 0: no answer
  nlohmann::ordered_json body;
  std::string raw;
};

inline Reply request(int port, const std::string& method, const std::string& path, const std::string& body = {},
                     httplib::Headers headers = {}, const std::string& type = "application/json") {
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30);
  httplib::Result r = method == "GET"    ? cli.Get(path, headers)
                      : method == "POST" ? cli.Post(path, headers, body, type)
                      : method == "PUT"  ? cli.Put(path, headers, body, type)
                      : method == "DELETE" ? cli.Delete(path, headers, body, type)
                                           : cli.Options(path, headers);
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.raw = r->body;
  out.body = nlohmann::ordered_json::parse(r->body, nullptr, false);
  return out;
}

inline std::string submission(const std::string& name, long long score, long long round = 3,
                              const std::string& platform = "linux") {
  return nlohmann::ordered_json{{"name", name}, {"score", score}, {"round", round}, {"platform", platform}}.dump();
}

inline Reply submit(int port, const std::string& name, long long score, httplib::Headers h = {}) {
  return request(port, "POST", "/api/scores", submission(name, score), std::move(h));
}

}  // namespace zk::board::test
