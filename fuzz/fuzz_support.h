// Shared pieces of the fuzz targets: the input as a text, and files of the
// source tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quillet::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::string SourceFile(const std::string& relative) {
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits the input at its first byte equal to sep: (head, rest).
inline std::pair<std::string_view, std::string_view> Split(std::string_view in, char sep) {
    size_t at = in.find(sep);
    if (at == std::string_view::npos) return {in, {}};
    return {in.substr(0, at), in.substr(at + 1)};
}

}  // namespace quillet::fuzz
