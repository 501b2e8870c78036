#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quenvale/platform/Panels.h"
#include "Quenvale/workspace/DurationUnit.h"
#include "Quenvale/workspace/Ink.h"
#include "Quenvale/workspace/Recording.h"
#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/naming/SegmentNames.h"
#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

class WorkspaceModel;

// A whole piece of work except the audio, as the workspace file holds it: the recordings by path
// with a stamp of each file's identity, how each is cut, named and delivered, the pending renames
// of the originals, the cut settings, the selection and play position, the theme, the batch cover
// and the output folder.
//
// The file is one JSON object in UTF-8, pretty-printed with the keys of every object sorted by
// byte, "/" and non-ASCII text unescaped, optional members left out rather than written as null.
// The reader takes any valid JSON with these keys in any order, ignores keys it does not know, and
// reads a missing or null optional member as absent.
struct WorkspaceDocument {
    // One loaded recording.
    struct Source {
        std::string path;  // absolute
        WaveSourceStamp stamp;
        RecordingMode mode = RecordingMode::split;
        UCSNaming naming;
        std::vector<SegmentNames::Entry> names;             // by lower, then upper bound
        std::optional<std::vector<Segment>> manualSegments;  // none: the automatic plan applies
        std::optional<std::uint64_t> startOverride;
        // Pending edits of the file's own name, keyed by the field's raw value; absent when none.
        // Kept as read so that the reader can refuse an unknown key in its own turn.
        std::optional<std::map<std::string, std::string>> nameChanges;

        bool operator==(const Source&) const = default;
    };

    // The batch cover picture: its bytes exactly as exports embed them.
    struct Cover {
        std::string name;
        Bytes data;

        bool operator==(const Cover&) const = default;
    };

    // What the reader hands back once every check has passed.
    struct Loaded;

    static constexpr std::int64_t currentVersion = 1;
    // The largest file the reader takes and the writer writes. Far beyond any real workspace, whose
    // size is that of its cover plus about half a kilobyte a recording.
    static constexpr std::uint64_t maximumFileSize = std::uint64_t{256} << 20;
    // The name the save panel offers for a new workspace.
    static constexpr const char* defaultFileName = "录音工作台.quenvale";
    // The name a cover without a file name of its own is saved under.
    static constexpr const char* unnamedCover = "封面";

    std::int64_t version = currentVersion;
    std::vector<Source> recordings;
    std::optional<std::string> selectedPath;
    std::optional<std::int64_t> selectedSegment;  // `index` of the current segment
    std::uint64_t cursor = 0;                     // play position in source frames
    Monitor monitor = Monitor::pair(0, 0);
    std::string target;
    DurationUnit unit = DurationUnit::minutes;
    std::string tail;
    Ink appearance = defaultInk;
    bool expandedNaming = false;
    std::optional<Cover> cover;
    std::optional<std::string> outputFolder;
    std::optional<bool> fileRenamer;                      // written only as true
    std::optional<std::vector<std::string>> renameSelection;  // sorted; left out when empty

    WorkspaceDocument() = default;
    // The model as it stands: its recordings, selection, cut settings, cover and workflow. Reads
    // only what is in memory (a recording's stamp is the identity taken when it was opened), so it
    // never fails. Main thread only.
    explicit WorkspaceDocument(const WorkspaceModel& model);

    // The document's bytes in the file's form. Throws QuenvaleError for a path or text that is not
    // valid UTF-8, which JSON text cannot carry.
    std::string encoded() const;
    // Decodes the file's form without looking at the disk. Throws DecodingError.
    static WorkspaceDocument decoded(const Json& json);

    // Encodes, then replaces `url` atomically and durably: the bytes go into a new temporary file
    // beside it, which is synchronised, renamed over `url`, and the folder synchronised. A symbolic
    // link at `url` stays: the file it leads to is replaced, through a temporary file beside that
    // one. The new file keeps the permission bits of the one it replaces. A failure leaves a file
    // already there as it was and no temporary file behind; the temporary that a crash leaves is
    // recorded in `state` (TemporaryFileRecord) for the next start to remove. Nothing is written
    // when encoding fails or the file would be larger than the reader takes. Throws the encoder's
    // QuenvaleError and the file system's errors.
    void write(const std::filesystem::path& url, FileSystem& fs = FileSystem::posix(),
               const StateFolder& state = StateFolder::standard()) const;

    // Reads the file, decodes it and checks everything against the disk: every recording is opened
    // again and compared with its stamp, custom names and edits are restored with their own checks,
    // then the selection, the output folder, the play position and the cover. The first failure
    // ends the read; nothing of what was built is kept. Neither the file nor a recording named in it
    // is ever opened in a way that could block (a FIFO is refused). A file larger than
    // maximumFileSize is refused before it is read; the memory a read takes stays within a few
    // times the file's size. Runs off the main thread.
    static Loaded read(const std::filesystem::path& url);

    bool operator==(const WorkspaceDocument&) const = default;

private:
    void checkTexts() const;
};

// Nothing of it is shared with the model until the model applies it.
struct WorkspaceDocument::Loaded {
    WorkspaceDocument document;
    std::vector<Recording> recordings;     // one per source, in file order
    std::optional<std::size_t> selectedAt;  // position in `recordings` of the one selectedPath names
    std::optional<WaveArtwork> artwork;     // made from the document's cover

    const Recording* selected() const { return selectedAt ? &recordings[*selectedAt] : nullptr; }
};

// The workspace file type, for open and save panels: the extension "quenvale", matched in any case.
const FileTypeFilter& quenvaleWorkspace();
inline constexpr const char* workspaceExtension = "quenvale";

// The text of a path as the workspace file stores it: no trailing "/" (except the root itself).
std::string workspacePathText(const std::filesystem::path& path);
// A stored path as the reader takes it: "." and ".." components resolved by their text, no
// trailing "/".
std::filesystem::path standardizedWorkspacePath(std::string_view text);

inline constexpr const char* newerVersionMessage = "此工作台文件需要更新版本的 Quenvale。";
inline constexpr const char* badSourcePathMessage = "工作台中的原录音路径有误。";
inline constexpr const char* duplicateSourceMessage = "工作台中存在重复的原录音。";
inline constexpr const char* badNameChangeMessage = "无法读取工作台中的改名字段。";
inline constexpr const char* badSelectionMessage = "工作台路径或选中录音有误。";
inline constexpr const char* badPlayPositionMessage = "工作台的试听位置或监听声道有误。";
inline constexpr const char* notWorkspaceFileMessage = "请选择一个工作台文件。";
inline constexpr const char* workspaceTooLargeMessage = "工作台文件超过 256 MB，无法打开。";
inline constexpr const char* workspaceTooLargeToSaveMessage = "工作台文件将超过 256 MB，无法保存。";
// "无法读取 " + stored path + "。" + the error's description
std::string unreadableSourceMessage(const std::string& storedPath, const std::string& description);
// "「" + file name + "」与保存工作台时的原录音不符。请检查所在磁盘及文件版本。"
std::string changedSourceMessage(const std::string& fileName);
// A path or another text that JSON text cannot carry, named with its ill-formed bytes shown as U+FFFD.
std::string unsavablePathMessage(const std::string& path);
std::string unsavableTextMessage(const std::string& text);

}  // namespace quenvale
