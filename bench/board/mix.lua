-- wrk script: GET and POST /api/scores mixed 9:1, with latency per method. Run it with as many threads
-- as connections (wrk -t32 -c32): each thread then has one connection, so every response belongs to
-- the request its thread sent just before.
--   wrk -t32 -c32 -d10s -s bench/board/mix.lua http://127.0.0.1:PORT
-- Environment: ZK_POST_EVERY (default 10: one POST in ten), ZK_LOW_SCORES=1 (POST scores 1-100 only).
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } zk_timespec;
int clock_gettime(int clock, zk_timespec* t);
]]
local now = ffi.new("zk_timespec")
local function micros()
  ffi.C.clock_gettime(1, now) -- CLOCK_MONOTONIC
  return tonumber(now.tv_sec) * 1e6 + tonumber(now.tv_nsec) / 1e3
end

local threads = {}
function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  math.randomseed(id * 7919)
  every = tonumber(os.getenv("ZK_POST_EVERY") or "10")
  top = os.getenv("ZK_LOW_SCORES") == "1" and 100 or 1000000
  get_us, post_us, bad = {}, {}, 0
  get_request = wrk.format("GET", "/api/scores")
end

function request()
  started = micros()
  posting = math.random(every) == 1
  if not posting then return get_request end
  local body = string.format('{"name":"W%d","score":%d,"round":%d,"platform":"web"}', id, math.random(top),
    math.random(99))
  return wrk.format("POST", "/api/scores", { ["Content-Type"] = "application/json" }, body)
end

function response(status, headers, body)
  local list = posting and post_us or get_us
  list[#list + 1] = micros() - started
  if status ~= 200 then bad = bad + 1 end
end

local function percentile(sorted, p)
  if #sorted == 0 then return 0 end
  return sorted[math.max(1, math.ceil(#sorted * p))] / 1000
end

function done(summary, latency, requests)
  local gets, posts, bad = {}, {}, 0
  for _, t in ipairs(threads) do
    for _, v in ipairs(t:get("get_us")) do gets[#gets + 1] = v end
    for _, v in ipairs(t:get("post_us")) do posts[#posts + 1] = v end
    bad = bad + t:get("bad")
  end
  table.sort(gets)
  table.sort(posts)
  local secs = summary.duration / 1e6
  for _, m in ipairs({ { "GET ", gets }, { "POST", posts } }) do
    local l = m[2]
    io.write(string.format("%s %7d requests %8.0f/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n", m[1], #l,
      #l / secs, percentile(l, 0.5), percentile(l, 0.99), percentile(l, 1)))
  end
  local e = summary.errors
  io.write(string.format("answers other than 200: %d; socket errors: connect %d, read %d, write %d, timeout %d\n",
    bad, e.connect, e.read, e.write, e.timeout))
end
