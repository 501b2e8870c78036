#pragma once

// The accessible names of the window's panes and of the frame's controls without a visible title:
// how assistive technology, and the interface tests, find them.
namespace quenvale::accessible {

inline constexpr const char* header = "标题栏";
inline constexpr const char* workflowSwitch = "工作流程";
inline constexpr const char* workspaceName = "工作台文件";
inline constexpr const char* importProgress = "正在读取录音";
inline constexpr const char* themePicker = "界面外观";
inline constexpr const char* recordingList = "录音素材";
inline constexpr const char* emptyWorkspace = "空白工作区";
inline constexpr const char* cutWorkspace = "裁切面板";
inline constexpr const char* namingInspector = "命名";
inline constexpr const char* footer = "导出栏";
inline constexpr const char* status = "状态";
inline constexpr const char* fileRenameWorkspace = "原地改名工作区";

}  // namespace quenvale::accessible
