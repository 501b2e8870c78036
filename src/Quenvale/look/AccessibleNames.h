#pragma once

// The accessible names of the window's panes and of the frame's controls without a visible title:
// how assistive technology, and the interface tests, find them.
namespace quenvale::accessible {

inline constexpr const char* header = "标题栏";
inline constexpr const char* workflowSwitch = "工作流程";
inline constexpr const char* workspaceName = "工作台文件";
inline constexpr const char* importProgress = "正在读取录音";
inline constexpr const char* themePicker = "界面外观";
inline constexpr const char* recordingList = "录音素材栏";
inline constexpr const char* emptyWorkspace = "空白工作区";
inline constexpr const char* cutWorkspace = "裁切面板";
inline constexpr const char* namingInspector = "命名";
inline constexpr const char* footer = "导出栏";
inline constexpr const char* status = "状态";
inline constexpr const char* fileRenameWorkspace = "原地改名工作区";

// The recording list and its cover block.
inline constexpr const char* recordingRows = "录音列表";
inline constexpr const char* recordingCount = "录音数量";
inline constexpr const char* coverBlock = "批次封面区";
inline constexpr const char* coverName = "封面文件名";
inline constexpr const char* coverThumbnail = "封面缩略图";
inline constexpr const char* coverProgress = "正在读取封面";
inline constexpr const char* totalDuration = "总时长值";

// The empty workspace.
inline constexpr const char* dropBox = "拖放区";

// The cut pane and the views it holds.
inline constexpr const char* recordingTitle = "录音文件名";
inline constexpr const char* modeSwitch = "导出方式";
inline constexpr const char* formatFacts = "格式信息";
inline constexpr const char* parameterBar = "分段设置";
inline constexpr const char* planProblem = "分段问题";
inline constexpr const char* unitMenu = "时长单位";
inline constexpr const char* targetField = "期望时长";
inline constexpr const char* tailField = "短尾阈值（秒）";
inline constexpr const char* outputCount = "输出文件数";
inline constexpr const char* timingCaption = "时间基准";
inline constexpr const char* clockRow = "绝对起始时间行";
inline constexpr const char* waveTimeline = "波形与裁切位置";
inline constexpr const char* transport = "试听控制";
inline constexpr const char* editTools = "剪辑工具";
inline constexpr const char* segmentTable = "输出清单表格";
inline constexpr const char* tableHeading = "输出清单表头";

// The transport bar.
inline constexpr const char* playPosition = "试听位置";
inline constexpr const char* playProblem = "试听问题";
inline constexpr const char* monitorPicker = "监听声道";

// The output list's rows.
inline constexpr const char* segmentRows = "输出清单行";

// The start-time row and its editor.
inline constexpr const char* clockButton = "修改绝对起始时间码";
inline constexpr const char* clockEnd = "绝对结束时间";
inline constexpr const char* clockEditor = "绝对起始时间码编辑器";
inline constexpr const char* clockField = "绝对起始时间码";
inline constexpr const char* clockStatus = "绝对起始时间码状态";

// The footer.
inline constexpr const char* outputFolder = "输出目录位置";
inline constexpr const char* exportProgress = "导出进度";
inline constexpr const char* exportProgressText = "导出进度说明";

}  // namespace quenvale::accessible
