#pragma once
// The route table: every route the service answers, built once at start-up.

#include "http/router.hpp"

namespace routers {

/// Builds the router: the request logger and the crash guard in front of
/// everything; GET and HEAD /upload/images/*filepath from the image directory
/// (RuntimeRootPath + ImageSavePath; not registered, with one line on the
/// standard log saying why, when both settings are empty, since that would
/// serve the working directory and its configuration file); POST /auth; and
/// the /api group behind the access check, run on the worker pool. Reads the
/// settings, so call it after setting::Setup and http::set_mode.
http::router InitRouter();

}  // namespace routers
