/*
 * Keeps the code-to-message table that replies take their text from. `Setup` copies the constant
 * rows into a map, and `GetMsg` searches that map without a lock, so filling must finish before
 * concurrent lookups begin.
 */
#include "e/e.hpp"

#include <utility>

namespace e {

namespace {

std::map<int, std::string> table;

// In the order the codes were assigned. 10001-10006 and 11111-11116 share
// their six texts on purpose.
const std::pair<int, const char*> rows[] = {
    {200, "ok"},
    {500, "fail"},
    {400, "请求参数错误"},
    {10001, "币种验证失败"},
    {10002, "币种信息获取失败"},
    {10003, "币种数量统计失败"},
    {10004, "币种添加失败"},
    {10005, "币种更新失败"},
    {10006, "币种删除失败"},
    {11111, "币种验证失败"},
    {11112, "币种信息获取失败"},
    {11113, "币种数量统计失败"},
    {11114, "币种添加失败"},
    {11115, "币种更新失败"},
    {11116, "币种删除失败"},
    {10011, "钱包验证失败"},
    {10012, "钱包信息获取失败"},
    {10013, "钱包数量统计失败"},
    {10014, "钱包添加失败"},
    {10015, "钱包更新失败"},
    {10016, "钱包删除失败"},
    {10111, "平行链失败"},
    {10112, "平行链信息获取失败"},
    {10113, "平行链数量统计失败"},
    {10114, "平行链添加失败"},
    {10115, "平行链更新失败"},
    {10116, "平行链删除失败"},
    {40001, "Token鉴权失败"},
    {40002, "Token已超时"},
    {40003, "Token生成失败"},
    {40004, "Token错误"},
    {30001, "保存图片失败"},
    {30002, "检查图片失败"},
    {30003, "校验图片错误，图片格式或大小有问题"},
};

}  // namespace

const std::map<int, std::string>& MsgFlags = table;

void Setup() {
    // Clearing first lets a repeated call rebuild the same table, but it also invalidates
    // references `GetMsg` handed out earlier.
    table.clear();
    for (const auto& [code, message] : rows) {
        table.emplace(code, message);
    }
}

const std::string& GetMsg(int code) {
    // Used only while the table has no row for 500, as before `Setup`; static because a reference
    // to it is returned.
    static const std::string fallback = "fail";
    if (auto it = table.find(code); it != table.end()) {
        return it->second;
    }
    // An unlisted code, say 999, gets the row of 500.
    if (auto it = table.find(Fail); it != table.end()) {
        return it->second;
    }
    return fallback;
}

}  // namespace e
