/*
 * Builds the image directory paths from AppSetting on each call, keeping no copy.
 */
#include "upload/upload.hpp"

#include "setting/setting.hpp"

namespace upload {

std::string GetImagePath() {
    return setting::AppSetting.ImageSavePath;
}

std::string GetImageFullPath() {
    return setting::AppSetting.RuntimeRootPath + GetImagePath();
}

}  // namespace upload
