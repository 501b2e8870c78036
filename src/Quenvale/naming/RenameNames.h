#pragma once

// The accessible names of the rename workspace's parts and of its controls that show no title of
// their own: how assistive technology, and the interface tests, find them.
namespace quenvale::names {

inline constexpr const char* renameFileList = "改名文件列表";
inline constexpr const char* renameTable = "改名文件表格";
inline constexpr const char* renameCount = "文件数量";
inline constexpr const char* renameFilter = "筛选文件名";
inline constexpr const char* renameEmptyState = "改名空白区";
inline constexpr const char* nameDetail = "文件名对照区";
inline constexpr const char* nameDetailFolder = "所在文件夹";
inline constexpr const char* originalNameValue = "原名值";
inline constexpr const char* proposedNameValue = "新名值";
inline constexpr const char* renameInspector = "文件名字段区";
inline constexpr const char* renameSelectedCount = "已选数量";
inline constexpr const char* renameMode = "编辑方式";
inline constexpr const char* replaceFieldMenu = "替换字段";
inline constexpr const char* needleField = "查找文字";
inline constexpr const char* replacementField = "替换为（留空则删除）";
inline constexpr const char* renameProblem = "改名问题";
inline constexpr const char* renameFooter = "改名栏";

}  // namespace quenvale::names
