#pragma once
// The static file server: serves files below one directory, read-only.

#include "http/context.hpp"

#include <string>

namespace http {

/// A stage serving the file named by the route parameter `param` (a path from
/// its slash on, as a final "*name" segment gives it) below `root_dir`. The
/// path cannot leave the directory: ".." never climbs above it and symbolic
/// links that resolve outside it are refused with 404, as is anything that
/// cannot be opened. Directories redirect to their slash form and answer their
/// index.html or a listing; ".../index.html" redirects to ".../".
/// Honours Range, If-Range (dates) and If-Modified-Since.
/// Redirect Locations are relative to the request path ("./sub/", "./",
/// "../name"), so they hold behind a proxy prefix; the query is kept.
/// A root that is missing, empty, or the working directory or one of its
/// parents (which hold the configuration file) serves nothing: every path is 404.
stage static_files(std::string root_dir, std::string param = "filepath");

}  // namespace http
