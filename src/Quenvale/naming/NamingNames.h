#pragma once

// The accessible names of the naming views' controls that show no title of their own: how
// assistive technology, and the interface tests, find them.
namespace quenvale::names {

inline constexpr const char* categoryChooser = "UCS 音效分类";
inline constexpr const char* categoryList = "匹配的分类";
inline constexpr const char* categoryCount = "匹配数";
inline constexpr const char* categoryButton = "选择 UCS 音效分类";
inline constexpr const char* fieldColumn = "UCS 字段";
inline constexpr const char* presetMenu = "选择命名预设";
inline constexpr const char* presetName = "预设名称";
inline constexpr const char* segmentNamePreview = "本段文件名预览";
inline constexpr const char* outputName = "输出文件名";
inline constexpr const char* segmentCounter = "分段序号";
inline constexpr const char* segmentNameEditor = "本段文件名";

}  // namespace quenvale::names
