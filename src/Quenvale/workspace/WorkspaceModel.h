#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quenvale/platform/BackgroundTasks.h"
#include "Quenvale/platform/Observation.h"
#include "Quenvale/platform/Platform.h"
#include "Quenvale/workspace/DurationUnit.h"
#include "Quenvale/workspace/Ink.h"
#include "Quenvale/workspace/PreviewPlayer.h"
#include "Quenvale/workspace/Recording.h"
#include "Quenvale/workspace/WorkspaceDocument.h"
#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/OriginalFileRenamer.h"
#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/DefaultsStore.h"

namespace quenvale {

namespace test {
struct WorkspaceModelAccess;
}

// The one working state of the application: the loaded recordings, the selection, the cut
// settings, the naming presets, the batch cover, the output folder, the rename workflow, the theme,
// the progress of background work and the two messages shown to the user. Every view reads it,
// binds some of it and calls its operations; it calls the core for all file and audio work and
// owns the audition player.
//
// Created once at launch and never replaced: opening a workspace replaces its contents. It lives
// on the main thread. Background work gets copies of what it needs (segment lists, which nothing
// changes once made, it shares) and hands a value back to a main-thread completion that checks
// the model's own token before it touches anything.
//
// Every observed property is announced through changes(): a write of an equal value is quiet for
// types with equality, and always announced for the others and for a change inside an element.
class WorkspaceModel {
public:
    // The observed properties, in the order they are declared.
    enum class Property {
        recordings,
        selectedID,
        importsInFlight,
        peaks,
        waveLoading,
        waveProblem,
        outputFolder,
        lastExport,
        exportProgress,
        exporting,
        cancelling,
        status,
        alert,
        presetLibrary,
        batchArtwork,
        artworkName,
        loadingArtwork,
        workspaceURL,
        openingWorkspace,
        savingWorkspace,
        showsFileRenamer,
        choseWorkflow,
        renameSelection,
        renaming,
        recovering,
        lastRename,
        expandedNaming,
        appearance,
        target,
        targetUnit,
        tail,
        segmentIndex,
        monitor,
    };

    // Orders standardised paths by their text: a map lookup then costs string comparisons only.
    struct PathTextLess {
        bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
            return a.native() < b.native();
        }
    };
    // Per channel, one peak per bin.
    using WavePeaks = std::vector<std::vector<WavePeak>>;
    // A segment list shared, never copied, between the edit model, the model, its memo and the views.
    using SegmentList = quenvale::SegmentList;

    // The settings key of the theme.
    static constexpr const char* appearanceKey = "Quenvale.appearance";
    // Bundle identifiers from this prefix on read settings left by earlier editions.
    static constexpr const char* fallbackIdentifierPrefix = "local.quenvale.app.editing-r4";
    inline static const std::string presetsUnreadable = "无法读取命名预设。";
    inline static const std::string appearanceUnsaved = "无法保存主题设置。";

    // Overview size: bins across the timeline, and the most channels shown.
    static constexpr std::int64_t overviewBins = 960;
    static constexpr std::int64_t overviewChannels = 8;

    // Reads the theme and the naming presets from `preferences`. Only the platform's standard store
    // gets the read-only fallback suites, and only under the right bundle identifier. Writes
    // nothing; a preset library that cannot be read is reported through alert().
    WorkspaceModel(DefaultsStore& preferences, const Platform& platform);
    ~WorkspaceModel();
    WorkspaceModel(const WorkspaceModel&) = delete;
    WorkspaceModel& operator=(const WorkspaceModel&) = delete;

    // ----- Observed state, read by the interface

    const std::vector<Recording>& recordings() const { return recordings_; }
    const std::optional<std::filesystem::path>& selectedID() const { return selectedID_; }
    // The overview of the selected recording; empty while none is shown. Valid until peaks change.
    const WavePeaks& peaks() const { return peaks_ ? *peaks_ : noPeaks(); }
    bool waveLoading() const { return waveLoading_; }
    const std::optional<std::string>& waveProblem() const { return waveProblem_; }
    const std::optional<std::filesystem::path>& outputFolder() const { return outputFolder_; }
    const std::vector<std::filesystem::path>& lastExport() const { return lastExport_; }
    const std::optional<ExportProgress>& exportProgress() const { return exportProgress_; }
    bool exporting() const { return exporting_; }
    bool cancelling() const { return cancelling_; }
    const std::optional<std::string>& status() const { return status_; }
    const std::optional<std::string>& alert() const { return alert_; }
    const NamingPresetLibrary& presetLibrary() const { return presetLibrary_; }
    const std::optional<WaveArtwork>& batchArtwork() const { return batchArtwork_; }
    const std::optional<std::string>& artworkName() const { return artworkName_; }
    bool loadingArtwork() const { return loadingArtwork_; }
    const std::optional<std::filesystem::path>& workspaceURL() const { return workspaceURL_; }
    bool openingWorkspace() const { return openingWorkspace_; }
    // A save writes the workspace file (in the background, from the snapshot taken when it began).
    bool savingWorkspace() const { return savingWorkspace_; }
    bool showsFileRenamer() const { return showsFileRenamer_; }
    const std::set<std::filesystem::path>& renameSelection() const { return renameSelection_; }
    bool renaming() const { return renaming_; }
    // The start's recovery of interrupted work runs (in the background, from creation on).
    bool recovering() const { return recovering_; }
    const std::vector<FileRename>& lastRename() const { return lastRename_; }
    bool expandedNaming() const { return expandedNaming_; }
    Ink appearance() const { return appearance_; }
    const std::string& target() const { return target_; }
    DurationUnit targetUnit() const { return targetUnit_; }
    const std::string& tail() const { return tail_; }
    // Never negative; readers clamp it to the last segment of the current list.
    std::optional<std::int64_t> segmentIndex() const { return segmentIndex_; }
    const Monitor& monitor() const { return monitor_; }

    // ----- Observed state the interface writes (quiet when the value is already there)

    // The cut parameter bar: stored only; every later segment list reads them.
    void setTarget(std::string target);
    void setTargetUnit(DurationUnit unit);
    void setTail(std::string tail);
    // The theme picker. A different theme is also written to the preferences at once; a write that
    // fails is reported through alert(), and the theme then holds for this run only.
    void setAppearance(Ink appearance);
    void setExpandedNaming(bool expanded);
    // A negative position is taken as 0.
    void setSegmentIndex(std::optional<std::int64_t> index);
    // The interface clears the alert when the user dismisses it.
    void setAlert(std::optional<std::string> alert);
    void setRenameSelection(std::set<std::filesystem::path> selection);
    // Stores the library only; the preset operations write the preferences.
    void setPresetLibrary(NamingPresetLibrary library);

    // ----- Derived values, computed on every read

    // An import, an export, a cover load, a workspace opening or save, a rename or the start's
    // recovery runs.
    bool workspaceBusy() const;
    // The first recording whose id is selectedID(); null when none. Valid until recordings change.
    const Recording* selected() const;
    // At least one import batch is in flight.
    bool importing() const;

    // What each derived value reads: a view that shows one subscribes to these.
    static PropertySet workspaceBusyProperties();
    static PropertySet selectedProperties();
    static PropertySet importingProperties();

    ChangeHub& changes() { return changes_; }
    PreviewPlayer& player() { return player_; }
    const PreviewPlayer& player() const { return player_; }
    // The store of the theme and of the naming presets, as given at creation.
    const DefaultsStore& preferences() const { return preferences_; }

    // ----- Workspace open and save

    inline static const std::string openWorkspaceTitle = "打开工作台";
    inline static const std::string saveWorkspaceTitle = "保存工作台";
    inline static const std::string openWhileBusyMessage = "请在当前导入或导出结束后打开工作台。";
    inline static const std::string restoreWhileBusyMessage = "工作台正在读写文件。";
    inline static const std::string workspaceSavedStatus = "工作台已保存";

    // The open panel for workspace files; a chosen file goes to openWorkspace().
    void chooseWorkspace();
    // Writes the workspace file: straight to workspaceURL() unless `asCopy` or there is none yet,
    // else to where the save panel says. Does nothing while the workspace is busy. The workspace is
    // taken as it stands when the save begins; the file is written and made durable in the
    // background, savingWorkspace() holding meanwhile, and the outcome (workspaceURL(), status(), or
    // the failure in alert()) is applied once that is done. Refused, with one line in alert() for
    // each, while recordings changed on disk since they were read. `completion`, when given, learns
    // on the main thread whether the file was written: false as well when the save was refused
    // (busy, changed recordings), its panel cancelled, or the write failed (told in alert()).
    void saveWorkspace(bool asCopy, std::function<void(bool saved)> completion = nullptr);
    // Replaces the whole workspace with the file's: refused while busy, confirmed first when
    // recordings would be replaced and a window can ask, then read in the background.
    void openWorkspace(const std::filesystem::path& url);
    // Reads the file in the background and applies it in one main-thread step; `completion` gets
    // the error that ended it (none on success) on the main thread. Any failure leaves the
    // workspace as it was, apart from openingWorkspace() going back to false.
    void restoreWorkspace(const std::filesystem::path& url, std::function<void(std::exception_ptr)> completion);

    // ----- Quitting

    inline static const std::string quitQuestion = "退出前保存工作台吗？";
    inline static const std::string quitConsequence = "尚未保存的修改将会丢失。";
    // The question's answers, in this order: save first (the default), quit, stay.
    inline static const std::vector<std::string> quitAnswers = {"保存", "不保存", "取消"};

    // Quitting now would lose work: recordings are loaded, and the document a save would write now
    // differs from the one last saved or opened in more than what only records where the user is
    // looking (the selections, the current segment, the cursor, the monitor, the workflow shown,
    // the theme and the naming disclosure).
    bool hasUnsavedWork() const;
    // Before the program ends. Without unsaved work `quit` runs at once; otherwise a question on the
    // main window asks first. "保存" saves as the save command does (through the save panel while
    // the workspace has no file) and runs `quit` once the file is written, never after a failed or
    // cancelled save; "不保存" runs `quit`; "取消", Escape and closing the question change nothing.
    // While a save runs, the quit waits for it: after a save that wrote the file it goes on as
    // above (at once unless work changed meanwhile), after a failed one the program stays, with the
    // failure in alert(). While the question, its save or the wait is under way, a further call
    // does nothing.
    void prepareQuit(std::function<void()> quit);

    // ----- Import

    // What the user hands the application (files opened from the file manager, dropped on the
    // window): a workspace file that comes alone is opened, one picture becomes the batch cover,
    // and everything else is imported as recordings. A recording already loaded is read again when
    // its file changed since, and dropped otherwise. Ignored while a workspace opens or a rename
    // runs; held back while the start's recovery runs, and routed once it has ended, so that
    // nothing reads a file the recovery is about to put back.
    void importItems(const std::vector<std::filesystem::path>& items);
    // The import panel; the chosen files are imported as recordings, without the routing above
    // (also held back while the start's recovery runs).
    void chooseRecordings();

    inline static const std::string workspaceAmongOthers = "请单独打开一个工作台文件。";
    inline static const std::string oneCoverPerBatch = "每批录音可以使用一张封面，请选择一张图片。";
    // After the names of recordings imported again whose length or format had changed.
    inline static const std::string recutStatusTail = "的长度或格式已改变，已恢复自动分段和自动命名。";
    inline static const std::string importPanelTitle = "导入录音";
    inline static const std::string importPanelButton = "导入";
    inline static const std::string recordingFilterName = "录音";
    // What the import panel offers, in this order.
    static const std::vector<std::string>& recordingExtensions();

    // ----- Selection, removal and the waveform overview

    // Selects a loaded recording: parks the player at its first segment, resets the segment
    // position and the monitor, and shows its overview. Nothing happens when it is already
    // selected or not loaded.
    void select(const std::filesystem::path& id);
    // Takes a recording out of the workspace (nothing on disk changes); a removed selection passes
    // to the recording that followed it, or to the new last one.
    void remove(const std::filesystem::path& id);

    // ----- Segments of a recording

    // The manual list of a `split` recording that has one, else its automatic plan. Throws the
    // planner's QuenvaleError. Never a copy: a manual list is the edit model's own, and an automatic
    // plan the memo's while nothing it is made from changes. So while the segments stay as they
    // are, every call hands out the very same list, and a view can tell a change by its address.
    SegmentList segments(const Recording& recording) const;
    // The plan of the cut settings for the recording in `mode`: target() in targetUnit() and tail()
    // in seconds, each read by parseLengthText. Throws the planner's QuenvaleError.
    SegmentList automaticSegments(const Recording& recording, RecordingMode mode) const;

    // ----- Audition controls

    // Each hears the selected recording as edited, through player(). `wave` (or `in`) is the
    // recording the view shows: togglePlayback, hearCut and changeMonitor do nothing unless it is
    // the selected recording's own file, so that a view still holding an older value can never pair
    // the audio of one file with the segments of another.

    // The Space key and the transport's play button: pauses a running audition, the cursor staying
    // where the sound was; otherwise plays the segments from the cursor to the end of the file, or
    // from the start when the cursor is at or past the end of the last segment. Nothing when the
    // segments cannot be planned or there are none.
    void togglePlayback(const WaveFile& wave);
    // Plays up to 3 seconds of each side of the first cut at or after `frame`: the end of the
    // segment before it, then the start of the segment after it, as they will sound after editing.
    // Nothing when that cut would be before the first segment or there is none after `frame`.
    void hearCut(std::uint64_t frame, const WaveFile& in);
    // Sets the monitor; a running audition starts again with it from the cursor to the same end.
    void changeMonitor(const Monitor& monitor, const WaveFile& in);
    // The timeline's click or drag: ends text editing, makes the segment at the frame the current
    // one (where one segment ends and the next begins, the later; at the end of a segment followed
    // by deleted audio, that segment; none inside deleted audio) and moves the cursor there, or a
    // running audition, which goes on to its old end when the frame is before it and to the end of
    // the file otherwise. A frame at or past the file's end stops the audition there.
    void seek(std::uint64_t to, const WaveFile& in, const std::vector<Segment>& segments);

    // ----- Edits

    inline static const std::string crossfadeDone = "已交叉淡化，重叠部分写入后一段开头";
    inline static const std::string undoDone = "已撤回上一步";

    // Each acts on the selected recording (nothing, and no message, without one), moves the current
    // segment and the cursor where the edit model says, stopping an audition, and reloads the
    // overview. A refusal goes to status() and changes nothing else.

    // The edit keys and tools. While an audition runs, every command but delete acts on the
    // segment under the playhead (when there is one) instead of the current segment. The first
    // edit of an automatic plan freezes it into a manual list.
    void edit(ClipCommand command);
    // Takes back the newest edit, reset or start change, with the mode it was made in.
    void undoEdit();
    // A new absolute start for the recording with id `for_` (none: back to its own time
    // reference), as an undoable step; nothing for an unknown id or an unchanged value. Throws the
    // clock's QuenvaleError for a start the recording cannot have, changing nothing.
    void setStart(std::optional<std::uint64_t> start, const std::filesystem::path& for_);
    // Between one file per segment and one whole-file output. Not an undo step of its own.
    void setMode(RecordingMode mode);
    // Back to the automatic plan, as an undoable step when there was a manual list.
    void resetCuts();

    // ----- Export and cover

    inline static const std::string exportCancelledStatus = "已取消导出";
    inline static const std::string exportFailedStatus = "导出失败";
    inline static const std::string noFileManager = "没有可用的文件管理器。";
    inline static const std::string outputFolderPanelTitle = "选择输出目录";
    inline static const std::string outputFolderPanelButton = "选择";
    inline static const std::string coverPanelTitle = "选择批次封面";
    inline static const std::string coverPanelButton = "使用封面";
    inline static const std::string coverFilterName = "图片";
    // "已导出 " + count + " 个文件"
    static std::string exportedStatus(std::size_t count);

    // Exports the segments of every recording (`all`) or of the selected one: into `to` when given
    // (it becomes outputFolder() once there is something to export), else into outputFolder(), else
    // into a folder chosen in the folder panel. Refused silently while the rename workflow is shown,
    // while a rename runs, an export runs, a cover loads, a workspace opens or the start's recovery
    // runs. A segment plan or an output name that cannot be made goes to alert(), and nothing is
    // exported. The batch is written in the background with the cover set at the time of the call;
    // the outcome goes to status(), and a failure other than cancelling to alert() as well.
    void export_(bool all, std::optional<std::filesystem::path> to = std::nullopt);
    // Asks the running export to stop; it ends as cancelled at its next check, leaving nothing of
    // the batch in the folder.
    void cancelExport();
    // The folder panel. A chosen folder becomes outputFolder(), then goes to `completion` (called
    // also when the model is gone meanwhile); a cancelled panel does nothing.
    void chooseOutputFolder(std::function<void(const std::filesystem::path&)> completion = nullptr);
    // The picture panel; a chosen picture loads in the background as the batch cover.
    void chooseArtwork();
    // Drops the batch cover at once; a load still running is then ignored when it ends.
    void removeArtwork();
    // Shows the files of the last export in the file manager; nothing without one. When no file
    // manager can show them, status() says so.
    void revealLastExport();

    // ----- Naming

    // "命名字段已应用到 " + count + " 条录音"
    static std::string namingAppliedStatus(std::size_t count);
    // "已套用「" + name + "」", then "到 " + count + " 条录音" when applied to all.
    static std::string presetAppliedStatus(const std::string& name, std::optional<std::size_t> allCount);

    // The naming fields of the selected recording; seven empty fields without a selection.
    // Valid until recordings or the selection change.
    const UCSNaming& naming() const;
    // Replaces the whole naming of the selected recording, exactly as given; dropped without a
    // selection. Every call announces `recordings`: the field editors call it on every keystroke.
    void setNaming(UCSNaming naming);
    // Copies the selected recording's naming, sound name included, to every other recording.
    void applyNamingToAll();
    // Applies the preset to every recording (`toAll`) or to the selected one: its fields, the sound
    // name only when the preset includes it.
    void apply(const NamingPreset& preset, bool toAll);
    // The preset operations write the changed library to preferences() and keep it only when that
    // write succeeded: a failure leaves the library and the store as they were. The first two report
    // it through alert(); addPreset throws it, as it throws the library's own refusals.
    void setDefaultPreset(const std::optional<NamingPreset>& preset);
    void removePreset(const NamingPreset& preset);
    void addPreset(std::string_view name, const UCSNaming& fields, bool includesFXName, bool asDefault);
    // Stores a typed custom name for the segment of the recording (throws the refusal of
    // SegmentNames::set, storing nothing), or with no name restores the automatic one. A recording
    // no longer loaded is no error.
    void setSegmentName(const std::optional<std::string>& name, const Segment& segment,
                        const std::filesystem::path& recordingID);

    // ----- Rename workflow

    // The recordings, in list order, chosen in the rename workflow. Valid until recordings change.
    std::vector<const Recording*> selectedForRenaming() const;
    // The recordings, in list order, whose pending edits give a name other than their file's.
    // Valid until recordings change.
    std::vector<const Recording*> pendingRenames() const;
    static PropertySet selectedForRenamingProperties();
    static PropertySet pendingRenamesProperties();

    // The workflow switch: the rename workflow (true) or the cut workflow. Ignored while busy.
    void chooseFileRenamer(bool show);
    // Sets `field` of every chosen recording's file name to `value`; with a needle, replaces each
    // literal, case-sensitive occurrence of it in the field's present value by `value` instead.
    // Ignored while a rename runs.
    void editFileNames(UCSFileField field, const std::string& value,
                       const std::optional<std::string>& replacing = std::nullopt);
    // Drops the pending edits of the chosen recordings. Ignored while a rename runs.
    void discardNameChanges();
    // Checks every pending name, then renames all those files in place as one transaction in the
    // background. A name that fails its check is reported through alert() and nothing is renamed.
    void applyFileNames();
    // Gives the files of the last rename their former names again; only while nothing is pending.
    void undoFileNames();

    // "已原地改名 " + count + " 个文件"
    static std::string renamedStatus(std::size_t count);
    // "已撤回 " + count + " 个文件的改名"
    static std::string undoneStatus(std::size_t count);
    // Appended to both while a workspace file is open: its paths are saved only when it is.
    inline static const std::string saveHint = " · Ctrl+S 保存工作台路径";
    // Heads of the alert after a start that found interrupted work.
    inline static const std::string recoveredRenames = "上次中断的改名已撤回，以下录音已恢复原名：";
    inline static const std::string removedLeftovers = "已清除上次中断的导出留下的未完成文件：";
    // ... and that found work done that was never reported: a rename, and the files an export had
    // published before it died, with those it had not.
    inline static const std::string finishedRenames = "已完成的改名：";
    inline static const std::string interruptedPublishing = "上次导出在发布文件时中断。";
    inline static const std::string publishedAndKept = "已发布并保留：";
    inline static const std::string notPublished = "未发布，请重新导出：";

private:
    friend struct test::WorkspaceModelAccess;

    // ----- Shared by the operations

    // Ids are standardised paths (absolute, lexically normal), for which equal text is the same
    // file. Comparing the text skips path's walk over its components, and comparing from the end
    // finds at once where recordings of one folder differ: in their names.
    static bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
        const std::string& x = a.native();
        const std::string& y = b.native();
        return x.size() == y.size() && std::equal(x.rbegin(), x.rend(), y.rbegin());
    }
    bool isSelected(const std::filesystem::path& id) const { return selectedID_ && sameFile(*selectedID_, id); }
    // The first recording with that id, or null.
    Recording* findRecording(const std::filesystem::path& id);
    const Recording* findRecording(const std::filesystem::path& id) const;
    // Changes the first recording with that id in place and announces `recordings` once; false,
    // and no announcement, when none has it. A change that throws announces nothing.
    template <class Change>
    bool updateRecording(const std::filesystem::path& id, Change&& change) {
        Recording* recording = findRecording(id);
        if (!recording) return false;
        std::forward<Change>(change)(*recording);
        changes_.changed(Property::recordings);
        return true;
    }
    // segments(), or an empty list when the plan cannot be made.
    SegmentList segmentsOrEmpty(const Recording& recording) const;
    // Unedited for the overview: renameOnly, or split without a manual list. Only such overviews
    // cover the whole file and are cached.
    static bool unedited(const Recording& recording);
    // What the overview of the recording is drawn over: its manual list in split mode, else null.
    static SegmentList overviewSegments(const Recording& recording);
    static const WavePeaks& noPeaks();

    // ----- Workspace open and save

    // Takes the snapshot and writes it to `url` in the background: first the check of every
    // recording against its file (a stat each, slow on a network share), then the write and its
    // syncs. Once done, the model remembers the file and what it holds; a failure goes to alert(),
    // and takes an earlier save's status line with it. Writes nothing while a recording differs
    // from the file it was read from. `completion` (may be empty) learns whether the file was
    // written.
    void saveWorkspaceTo(std::filesystem::path url, std::function<void(bool saved)> completion);
    // What a document holds of the work itself: the document with the viewing state left out.
    static WorkspaceDocument workOf(WorkspaceDocument document);
    // Restores on the next main-queue turn, so that the busy test runs when the restore starts.
    void startRestore(const std::filesystem::path& url);
    void applyWorkspace(WorkspaceDocument::Loaded loaded, const std::filesystem::path& url);

    FileSystem* workspaceFiles_ = &FileSystem::posix();  // where workspace files are written
    // The work in the file last saved or opened, as workOf() gives it; none before the first.
    std::optional<WorkspaceDocument> savedWork_;
    bool quitAsked_ = false;  // the question before quitting, its save, or the wait for a save, is under way
    std::uint64_t saveID_ = 0;  // the latest save's number: only its outcome is applied
    std::uint64_t opened_ = 0;  // workspaces opened so far: a save of the one before is not this one's
    std::function<void()> quitAfterSave_;  // a quit that waits for the running save's outcome

    // ----- Import

    // The files whose reading a batch returns, each with its parsed name, and one line for every
    // file that could not be read; both in input order.
    struct ImportRead {
        std::vector<std::pair<WaveFile, UCSFileName>> read;
        std::vector<std::string> failures;
    };
    // Normalises the paths, drops files already loaded and reads the rest in the background.
    void importFiles(const std::vector<std::filesystem::path>& files);
    // Adds what a batch read, on the main thread. `started` is the removal count when it began;
    // `refreshes` are the loaded files it read again because they had changed.
    void mergeImport(ImportRead batch, std::uint64_t started, const std::set<std::filesystem::path, PathTextLess>& refreshes);
    // Takes a new reading of a loaded recording's file in its place. With the same length, rate
    // and channels everything the user decided stays; otherwise the recording goes back to the
    // automatic plan and automatic names. True in that case.
    bool refresh(WaveFile wave);
    // Remembers a removal while batches read, so that none of them brings the recording back.
    void noteRemoval(const std::filesystem::path& id);

    std::uint64_t removals_ = 0;  // removals seen while a batch was reading
    std::map<std::filesystem::path, std::uint64_t, PathTextLess> removedWhileImporting_;  // id: its removal's number

    // ----- Selection, removal and the waveform overview

    // Makes the recording the selected one as if chosen anew: the player parked at its first
    // segment, the segment position and the monitor reset, its overview shown.
    void show(const Recording& recording);
    // Shows the recording's overview: from the cache at once for an unedited recording, else
    // computed in the background; a result is applied only while its load is the latest and the
    // same recording is selected. Does nothing while the rename workflow is shown.
    void loadWave(const Recording& recording);
    void setPeaks(std::shared_ptr<const WavePeaks> peaks);

    // ----- Segments of a recording

    // Drops the plans of files no longer loaded, once the memo outgrows the recordings.
    void pruneSegmentMemos() const;
    // Forgets the plan of one file (removed, or moved by a rename).
    void forgetSegments(const std::filesystem::path& id);

    // ----- Audition controls

    // The selected recording when `wave` is its file (same id and the same file identity: after a
    // swap of two names the id alone would match the other file); null otherwise.
    const Recording* selectedFor(const WaveFile& wave) const;

    // ----- Edits

    // The `index` of the current segment in `list` (segmentIndex() clamped to the last), or none.
    std::optional<std::int64_t> currentSelection(const std::vector<Segment>& list) const;
    // Where an edit of the recording would act now: the current segment, the cursor, its mode.
    EditPosition position(const Recording& in) const;
    // Moves the cursor of a split recording with a manual list off audio the edits removed, to the
    // first kept frame after it; a cursor parked exactly at the end of the current segment stays.
    // Also for a workspace just opened.
    void snapCursorOutOfRemovedAudio(const Recording& in);
    // segmentIndex() to the segment's index, or none.
    void setCurrentSegment(const Segment* segment);

    // ----- Export and cover

    // A count in the status lines, in decimal whatever the locale.
    static std::string countText(std::size_t count);
    // One job per segment of the chosen recordings, in list and segment order; none, with the
    // problem in alert(), when a plan or a name cannot be made.
    std::optional<std::vector<ExportJob>> exportJobs(bool all);
    void runExport(std::vector<ExportJob> jobs, std::filesystem::path folder, std::optional<WaveArtwork> artwork);
    void finishExport(TaskResult<std::vector<std::filesystem::path>> result);
    // Reads one picture file in the background and makes it the batch cover; a later load,
    // removeArtwork() or an opened workspace voids it. Also the road of a single dropped picture.
    void loadArtwork(const std::filesystem::path& url);
    // Shows an open panel on the main window when it has no sheet, else free-standing, and hands the
    // first chosen path to `confirmed`; a cancelled panel or one without a path does nothing.
    void presentOpenPanel(OpenPanelRequest request, std::function<void(const std::filesystem::path&)> confirmed);
    // The same panel handing on every chosen path (one at least), for panels that choose several.
    void presentOpenPanel(OpenPanelRequest request, std::function<void(std::vector<std::filesystem::path>)> confirmed);

    // ----- Naming

    // Writes the library to preferences() and only then makes it the model's, so that the two never
    // differ; a failed write throws and changes neither.
    void keepPresets(NamingPresetLibrary library);
    // The same, with a failure told in alert().
    void keepPresetsOrAlert(NamingPresetLibrary library);

    // ----- Rename workflow

    // The in-place rename transaction: the core's, unless a test puts another in its place.
    using Renamer = std::function<FinishedRename(const std::vector<FileRename>&)>;
    // Runs the renames in the background and applies the outcome; an undo leaves no undo behind.
    void runRename(std::vector<FileRename> renames, bool undo);
    // Points every recording, the selections, the last export and the overview cache at the new
    // places of moved files.
    void updateFileLocations(const std::map<std::filesystem::path, WaveFile>& moved);
    // At creation: puts back what an earlier process left half renamed or half exported, in the
    // background, and reports it through alert(). The workspace is busy until it has ended. A state
    // folder without records starts nothing.
    void startRecovery();
    // What the user handed over while the recovery ran, in order: done once it has ended.
    std::vector<std::function<void()>> afterRecovery_;
    // Sets alert(): a later alert replaces an earlier one, but the start's recovery report stays at
    // its head until the user has dismissed it. What the desktop hands over at start runs right
    // after the recovery, and what its opening or import reports must not hide what was put back.
    void raiseAlert(std::string text);
    std::string recoveryReport_;
    std::optional<std::string> alertWithReport_;  // alert() as long as it shows the report

    Renamer renamer_ = [](const std::vector<FileRename>& renames) { return OriginalFileRenamer::applyUntilReported(renames); };

    // ----- Stored state, in declaration order

    std::vector<Recording> recordings_;
    std::optional<std::filesystem::path> selectedID_;
    std::int64_t importsInFlight_ = 0;  // import batches whose merge has not finished
    std::shared_ptr<const WavePeaks> peaks_;  // shared with the cache; none is the empty overview
    bool waveLoading_ = false;
    std::optional<std::string> waveProblem_;
    std::optional<std::filesystem::path> outputFolder_;
    std::vector<std::filesystem::path> lastExport_;
    std::optional<ExportProgress> exportProgress_;
    bool exporting_ = false;
    bool cancelling_ = false;
    std::optional<std::string> status_;
    std::optional<std::string> alert_;
    NamingPresetLibrary presetLibrary_;
    std::optional<WaveArtwork> batchArtwork_;
    std::optional<std::string> artworkName_;
    bool loadingArtwork_ = false;
    std::optional<std::filesystem::path> workspaceURL_;
    bool openingWorkspace_ = false;
    bool savingWorkspace_ = false;
    bool showsFileRenamer_ = false;
    bool choseWorkflow_ = false;  // a workflow was chosen; import no longer switches by itself
    std::set<std::filesystem::path> renameSelection_;
    bool renaming_ = false;
    bool recovering_ = false;
    std::vector<FileRename> lastRename_;
    bool expandedNaming_ = false;
    Ink appearance_ = defaultInk;
    DefaultsStore& preferences_;
    std::string artworkRequest_;  // token of the latest cover load
    std::string target_ = "5";
    DurationUnit targetUnit_ = DurationUnit::minutes;
    std::string tail_ = "10";
    std::optional<std::int64_t> segmentIndex_ = 0;
    Monitor monitor_ = Monitor::pair(0, 0);
    PreviewPlayer player_;
    TaskHandle waveTask_;  // the latest overview load; kept cancelled until replaced
    std::map<std::filesystem::path, std::shared_ptr<const WavePeaks>, PathTextLess> waveCache_;  // of unedited files
    TaskHandle exportTask_;
    std::optional<std::string> exportID_;  // identifier of the running export

    // ----- Not observed: services and memos

    Platform platform_;
    ChangeHub changes_;

    // The last automatic plan of each recording with what it was made from: a pure function of
    // these, so an equal key gives the same list back without planning again.
    struct PlanKey {
        std::string target;
        std::string tail;
        DurationUnit unit;
        RecordingMode mode;
        std::uint64_t frameCount;
        std::uint32_t sampleRate;

        bool operator==(const PlanKey&) const = default;
    };
    struct PlanMemo {
        PlanKey key;
        SegmentList segments;
    };
    mutable std::map<std::filesystem::path, PlanMemo, PathTextLess> planMemo_;

    LifeToken life_;  // last: completions check it before anything else
};

}  // namespace quenvale
