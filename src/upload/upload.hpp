#pragma once
// Where the served images live. Paths are joined by plain concatenation: each
// directory setting carries its own trailing "/".

#include <string>

namespace upload {

/// The image directory below the runtime directory: ImageSavePath as configured
/// (for example "upload/images/").
std::string GetImagePath();

/// The image directory relative to the working directory: RuntimeRootPath
/// followed directly by ImageSavePath (for example "runtime/upload/images/").
/// Empty when both settings are empty; the file server serves nothing from an
/// empty directory name, nor from the working directory or a parent of it.
std::string GetImageFullPath();

}  // namespace upload
