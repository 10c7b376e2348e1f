#pragma once
// The crash guard: turns an exception anywhere after it in the chain into a
// report on standard error and a 500 reply, so the server keeps serving.

#include "http/context.hpp"

#include <string>
#include <string_view>

namespace http {

/// The request's header lines ("Name: value\r\n" each), with the values of
/// Authorization and Token (any letter case) replaced by "*".
std::string masked_header_lines(const request_type& req);

/// The report text: a first line with the time (request-log layout), then the
/// masked header lines when `headers` is given (debug mode), then the error
/// text and the stack trace.
std::string crash_report(std::string_view time, std::string_view error, std::string_view trace,
                         const request_type* headers);

/// True when `error` tells of a connection the peer has gone from
/// ("broken pipe", "connection reset by peer", any letter case).
bool is_broken_connection(std::string_view error);

/// The stage. A broken-connection error is recorded on the request and the
/// connection is dropped without a reply; any other error answers 500 with an
/// empty body unless a reply had already been set, which is then sent as is.
stage crash_guard();

}  // namespace http
