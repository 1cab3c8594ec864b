#pragma once
// The file a download writes, and what it holds: made when the download begins,
// written as the bytes come, closed when it ends. The bytes go to FILE.partial beside
// FILE, and only a download that ended as it should takes the name FILE, so that an
// incomplete one never looks whole to a person or a script. Plain bytes, flushed after
// every write; FILE follows the save rules: a link is followed (the partial file lies
// beside the file it leads to, so the rename stays in one folder), and only a regular
// file the user may write is replaced. POSIX, no Qt.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/safe_file.h"

namespace rad::link::session {

inline constexpr const char* kPartialSuffix = ".partial";

// Files no download may become: the archive it is to join (by what a name leads to, so
// a link or a second name of it counts too) and the names SQLite keeps beside it,
// there or not yet. The host knows them; the session only compares.
struct ProtectedFiles {
  std::vector<files::FileId> ids;
  std::vector<std::string> companions;
};

// A download to `path` that would end over one of them: `path` as given, or its
// partial file when that is the one; `companion` when it is a name kept beside the
// archive rather than the archive itself.
struct ProtectedHit {
  std::string path;
  bool companion = false;
};
// Changes nothing; nullopt also when the links of `path` cannot be followed (creating
// the file then says why).
std::optional<ProtectedHit> protectedTarget(const std::string& path, const ProtectedFiles& protect);

// A download left incomplete: its file keeps the bytes received.
struct Cut {
  std::string path{};
  uint64_t bytes = 0;
};

// The FILE.partial an earlier download left with bytes beside where `path` leads;
// nullopt when there is none, it is empty or it is no regular file (creating then
// refuses it).
std::optional<Cut> leftoverPartial(const std::string& path);

// Why a download could not begin: the file refused, and the system's reason.
struct NotCreated {
  std::string path;
  std::string reason;
};

// Why a complete download kept its partial name.
struct NameKept {
  enum class Why {
    Failed,    // detail: the system's reason
    Replaced,  // the partial file is no longer the one written
    Appeared,  // a file turned up under the name during the download
    Link,      // a symbolic link took the name's place
    NotAFile,  // detail: what stands there instead (a folder, …)
  };
  Why why = Why::Failed;
  std::string detail{};
};

class DownloadFile {
 public:
  DownloadFile() = default;
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Begins a download that is to become `path`. A FILE.partial left by an earlier one
  // is removed rather than written through (a second name of it keeps its bytes); a
  // link or anything but a plain file there is refused. nullopt when it began;
  // otherwise the last download's path and bytes are kept.
  std::optional<NotCreated> create(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  bool write(const uint8_t* data, std::size_t n);  // false and error() set on failure
  // Flushed to disk and closed, the bytes still in the partial file; false when that,
  // or a write before, failed (error()).
  bool close();
  // The closed partial file becomes FILE, with the permission bits (and, for root, the
  // owner) of a file it replaces. A file there when the download began is replaced (the
  // user chose to replace it); one that turned up meanwhile, a link or a folder is not.
  // nullopt when the name was taken; otherwise the bytes stay in the partial file.
  std::optional<NameKept> takeName();

  // Where the last download's bytes are: its partial file, or FILE (as given) once
  // it took that name; also once it is closed.
  const std::string& path() const { return named_ ? given_ : partial_; }
  // The file the download is to become, as given.
  const std::string& finalName() const { return given_; }
  uint64_t bytes() const { return bytes_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string given_, final_, partial_;  // final_: after links
  bool named_ = false;
  bool hadFile_ = false;  // FILE was there when the download began
  dev_t partialDev_ = 0;
  ino_t partialIno_ = 0;
  std::string error_;
  uint64_t bytes_ = 0;
};

}  // namespace rad::link::session
