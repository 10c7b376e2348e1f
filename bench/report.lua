-- wrk script for scripts/bench. Counts every reply that is not a success
-- envelope: a status outside 2xx, or a 2xx whose envelope "code" is not 0.
-- At the end it prints one line that the script reads:
--   BENCH requests=N duration_us=N p50_us=N p99_us=N socket_errors=N non2xx=N bad_envelope=N

local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  non2xx = 0
  bad_envelope = 0
end

function response(status, headers, body)
  if status < 200 or status > 299 then
    non2xx = non2xx + 1
  elseif not body or not body:find('"code"%s*:%s*0%s*[,}]') then
    bad_envelope = bad_envelope + 1
  end
end

function done(summary, latency, requests)
  local status, envelope = 0, 0
  for _, t in ipairs(threads) do
    status = status + t:get("non2xx")
    envelope = envelope + t:get("bad_envelope")
  end
  local e = summary.errors
  io.write(string.format(
    "BENCH requests=%d duration_us=%d p50_us=%d p99_us=%d socket_errors=%d non2xx=%d bad_envelope=%d\n",
    summary.requests, summary.duration,
    math.floor(latency:percentile(50)), math.floor(latency:percentile(99)),
    e.connect + e.read + e.write + e.timeout, status, envelope))
end
