// radarchive: the archive of every download on the command line. Texts for people
// are made here; the archive's rules live in archive/core.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <iostream>
#include <sstream>

#include "archive/core/archive.h"
#include "archive/core/archive_location.h"
#include "archive/texts/archive_texts.h"
#include "files/printable_name.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "measurement/time_code.h"
#include "output/csv_writer.h"
#include "output/json_writer.h"
#include "output/time_text.h"
#include "programs/radarchive/alerts_command.h"
#include "programs/radarchive/command_line.h"
#include "programs/radarchive/command_outcome.h"
#include "programs/radarchive/metrics_command.h"
#include "programs/radarchive/picture_module.h"
#include "programs/radarchive/publish_command.h"
#include "programs/radarchive/status_command.h"
#include "programs/radarchive/zone_command.h"
#include "rad_version.h"
#include "stations/texts/station_texts.h"
#include "viewer/archive/core/history_load.h"
#include "viewer/archive/core/period_protocol.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/report.h"

namespace rad::programs::radarchive {

using namespace rad::archive;
using namespace rad::measurement;
using output::JsonArray;
using output::JsonObject;
using output::JsonValue;
namespace {

std::string shown(const std::string& path) { return files::printableName(path); }

// Which clock the times of an object are on: the measurements' are the instrument's,
// written without an offset (it keeps no zone); the files' are this computer's.
constexpr const char* kInstrumentClock = "instrument";
constexpr const char* kComputerClock = "computer";

// A period's graph: wide enough for a year of hourly measurements to show its weeks.
constexpr int kPlotWidth = 1280, kPlotHeight = 480;

// The sentinel is tested first, so its raw number is neither printed nor given an error.
std::string activityShown(int64_t a) {
  return a == kUnknownActivity ? "не определено" : std::to_string(a) + "±" + std::to_string(activityError(a));
}

// Adds to a command's result what printing needs to remember. The counters mark how much of each
// list is already out: with three lines and linesShown at 2, the next tell prints only the third.
// Lists may therefore grow between calls but must not be cut or replaced once something was told.
struct Outcome : CommandOutcome {
  size_t linesShown = 0, errorsShown = 0;  // already printed by tell()
  bool stdoutFailed = false;
};

// What a command of its own file gave, to print and end with.
template <typename Given>
void take(Outcome& out, Given given) {
  // Replaces the lists and leaves the counters alone, so it belongs before the first tell. It is a
  // template because the reports share these four member names and need no common base.
  out.status = given.status;
  out.lines = std::move(given.lines);
  out.errors = std::move(given.errors);
  out.json = std::move(given.json);
}

// Standard output refused a write: said once, and the run is not a success (a
// conflict, where everything was added, is no success of printing either).
void noteStdout(Outcome& out) {
  // A failed stream stays failed, so without the stdoutFailed test each later call would add the
  // same error again.
  if (std::cout || out.stdoutFailed) return;
  out.stdoutFailed = true;
  out.errors.push_back(files::kStandardOutputUnwritten);
  // A status that already names another failure is kept, since it says more than the failed
  // printing does.
  if (out.status == kExitOk || out.status == kExitConflict) out.status = kExitOutput;
}

// Prints, in text mode, what is not printed yet, flushed: an add tells each file as its
// transaction commits, so a run that dies later (a full disk, kill -9) has told it.
void tell(const CliOptions& o, Outcome& out) {
  // In JSON mode nothing goes out piecemeal: print writes one object at the end.
  if (o.json) return;
  for (; out.errorsShown < out.errors.size(); ++out.errorsShown) std::cerr << out.errors[out.errorsShown] << "\n";
  std::cerr << std::flush;
  for (; out.linesShown < out.lines.size(); ++out.linesShown) std::cout << out.lines[out.linesShown] << "\n";
  std::cout << std::flush;
  // Asked after the flush, because buffered text shows its write error only when it really goes
  // out. It may append to errors, which the loop above has already passed, hence the second loop.
  noteStdout(out);
  // The write error itself, at once.
  for (; out.errorsShown < out.errors.size(); ++out.errorsShown) std::cerr << out.errors[out.errorsShown] << "\n";
}

// Files named on the command line, folders searched for *.rad.
struct Candidate {
  // With a refusal set, this may be a folder whose search broke off rather than a file.
  std::string path;
  std::string refusal;  // why it is not read, when not empty
};
// A file named outright is taken whatever its suffix; inside folders only .rad counts, in any
// letter case. Names given twice are not merged here.
std::vector<Candidate> collect(const std::vector<std::string>& paths) {
  std::vector<Candidate> out;
  for (const std::string& p : paths) {
    std::error_code ec;
    // The error code form does not throw on a missing path. Such a path is no folder, so it goes
    // on as a plain candidate and gets its refusal when it is read.
    const auto st = std::filesystem::status(p, ec);
    if (std::filesystem::is_directory(st)) {
      std::vector<std::string> found;
      std::filesystem::recursive_directory_iterator it(p, std::filesystem::directory_options::skip_permission_denied,
                                                       ec);
      // The walk ends at the first error that increment reports; what was found until then is
      // kept.
      for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto& e = it->path();
        std::string ext = e.extension().string();
        // tolower is defined only for unsigned char values and EOF, so a byte of a Cyrillic name
        // must not reach it as a negative number.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".rad" && it->is_regular_file()) found.push_back(e.string());
      }
      // The folder itself becomes a refused candidate ahead of the files found in it. Those files
      // are still added, while the run counts one unread and ends with kExitFile.
      if (ec) out.push_back({p, files::systemReason(ec.value())});
      // The order of a directory walk is unspecified; sorting makes the order of adding the same
      // from run to run.
      std::sort(found.begin(), found.end());
      for (auto& f : found) out.push_back({f, {}});
    } else {
      out.push_back({p, {}});
    }
  }
  return out;
}

// An unknown activity becomes null, so a script cannot take the sentinel for a reading. Both the
// add command and the conflicts command use this form.
JsonObject conflictJson(const Conflict& c) {
  JsonObject o;
  o["instrument"] = c.instrument;
  o["existing_id"] = c.existingId;
  o["existing_start"] = codeText(c.existingStartCode);
  o["existing_end"] = codeText(c.existingEndCode);
  o["existing_activity"] = c.existingActivity == kUnknownActivity ? JsonValue() : JsonValue(c.existingActivity);
  o["new_id"] = c.newId;
  o["new_start"] = codeText(c.newStartCode);
  o["new_end"] = codeText(c.newEndCode);
  o["new_activity"] = c.newActivity == kUnknownActivity ? JsonValue() : JsonValue(c.newActivity);
  return o;
}

// The two leading spaces indent the line under its file in runAdd, and runConflicts cuts exactly
// two characters off. Change the indent in both places.
std::string conflictLine(const Conflict& c) {
  return "  конфликт: прибор " + std::to_string(c.instrument) + ", " + codeText(c.newStartCode) + " – " +
         codeText(c.newEndCode) + " " + activityShown(c.newActivity) + " Бк/м³; в архиве " +
         codeText(c.existingStartCode) + " – " + codeText(c.existingEndCode) + " " + activityShown(c.existingActivity) +
         " Бк/м³";
}

// Fills `out` as it goes, so that an archive error midway (thrown on) leaves the files
// committed before it in the lines told and in the JSON object.
void runAdd(Archive& archive, const CliOptions& o, const std::optional<files::FileId>& archiveId, Outcome& out) {
  // The counters and the list are shared by reference between the two lambdas below: addOne fills
  // them and totals copies them into the JSON object.
  JsonArray list;
  int64_t newFiles = 0, knownFiles = 0, unread = 0, mNew = 0, mKnown = 0, conflicts = 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Copies the values as they stand, so it has to run after the last addOne, on the normal way out
  // and on the exceptional one.
  auto totals = [&] {
    out.json["files"] = list;
    out.json["files_new"] = newFiles;
    out.json["files_known"] = knownFiles;
    out.json["files_unread"] = unread;
    out.json["measurements_new"] = mNew;
    out.json["measurements_known"] = mKnown;
    out.json["conflicts"] = conflicts;
    out.json["clock"] = kInstrumentClock;
  };
  // Gives each candidate that does not throw exactly one JSON entry, through one of four exits:
  // unread, handed in, known or new.
  auto addOne = [&](const Candidate& c) {
    JsonObject f;
    output::putFileName(f, "path", c.path, shown(c.path));
    std::string refusal = c.refusal;
    std::string bytes;
    // A folder search can come upon the archive itself. It is recognised by file identity, not by
    // name, and refused before it is read.
    if (refusal.empty() && archiveId && files::idOf(c.path) == archiveId)
      refusal = fileReason({files::FileFault::Kind::Protected, 0, 0, 0});
    if (refusal.empty()) {
      auto read = readArchivable(c.path);
      if (read)
        bytes = std::move(*read);
      else
        refusal = fileReason(read.error());
    }
    // A refusal does not stop the run: the file is counted, told as an error, and the next one
    // follows.
    if (!refusal.empty()) {
      ++unread;
      out.errors.push_back(shown(c.path) + ": не прочитан: " + refusal);
      f["status"] = "unread";
      f["error"] = refusal;
      list.append(f);
      return;
    }
    // Only the last part of the path goes into the archive as the name; the folders stay out of
    // it.
    const std::string name = std::filesystem::path(c.path).filename().string();
    const AddResult r = archive.addFile(bytes, name, Provenance{}, now);
    f["file_id"] = r.fileId;
    f["sha256"] = r.sha256;
    // Has to come before the test of newFile, because a handed-in file may be new or known too,
    // and no measurement counts are reported for it.
    if (r.handedIn) {
      // A station's role on the server: the owner's ingest derives the measurements.
      ++(r.newFile ? newFiles : knownFiles);
      f["status"] = r.newFile ? "handed_in" : "known";
      // Replaces the id set above with null, so a script does not take a handed-in file for one it
      // can look up by number.
      f["file_id"] = JsonValue();
      out.lines.push_back(shown(c.path) +
                          (r.newFile ? ": передан на сервер, ждёт приёма (ingest)" : ": уже на сервере"));
      list.append(f);
      return;
    }
    // A known file ends here: none of the measurement or conflict totals move, and its JSON entry
    // carries no counts.
    if (!r.newFile) {
      ++knownFiles;
      f["status"] = "known";
      out.lines.push_back(shown(c.path) + ": уже в архиве (файл " + std::to_string(r.fileId) + ")");
      list.append(f);
      return;
    }
    // The totals grow only after addFile has returned, so a file whose adding threw is in none of
    // them.
    ++newFiles;
    mNew += r.measurementsNew;
    mKnown += r.measurementsKnown;
    conflicts += static_cast<int64_t>(r.conflicts.size());
    f["status"] = "new";
    f["instrument"] = r.instrument;
    f["series"] = r.series;
    f["measurements_new"] = r.measurementsNew;
    f["measurements_known"] = r.measurementsKnown;
    f["damaged"] = r.damaged;
    f["series_without_measurements"] = r.seriesWithoutMeasurements;
    JsonArray cs;
    for (const Conflict& k : r.conflicts) cs.append(conflictJson(k));
    f["conflicts"] = cs;
    list.append(f);
    std::string line = shown(c.path) + ": новый (файл " + std::to_string(r.fileId) + "), прибор " +
                       std::to_string(r.instrument) + ", измерений новых " + std::to_string(r.measurementsNew) +
                       ", уже в архиве " + std::to_string(r.measurementsKnown);
    if (r.damaged) line += ", с повреждённой отметкой времени " + std::to_string(r.damaged);
    // The two remarks exclude each other: a file with no series at all is said to have none, and
    // only otherwise are its empty series counted.
    if (r.series == 0)
      line += ", серий нет";
    else if (r.seriesWithoutMeasurements)
      line += ", серий без измерений " + std::to_string(r.seriesWithoutMeasurements);
    if (!r.conflicts.empty()) line += ", конфликтов " + std::to_string(r.conflicts.size());
    out.lines.push_back(line);
    for (const Conflict& k : r.conflicts) out.lines.push_back(conflictLine(k));
  };
  // The collecting stands inside the try as well, so a failure while folders are searched still
  // leaves the totals, then all zero, in the JSON object.
  try {
    for (const Candidate& c : collect(o.paths)) {
      addOne(c);
      tell(o, out);
    }
  } catch (...) {
    // The exception goes on to runRadarchive, which adds its words and status to the same out; the
    // totals must be in place before that. The summary line below is left out in this case.
    totals();
    throw;
  }
  out.lines.push_back("Итого файлов: новых " + std::to_string(newFiles) + ", уже в архиве " +
                      std::to_string(knownFiles) + ", не прочитано " + std::to_string(unread) + "; измерений новых " +
                      std::to_string(mNew) + ", уже в архиве " + std::to_string(mKnown) + ", конфликтов " +
                      std::to_string(conflicts) + ".");
  totals();
  // An unread file outranks a conflict: one unread file and two conflicts end with kExitFile.
  const int status = unread ? kExitFile : conflicts ? kExitConflict : kExitOk;
  // tell may have put kExitOutput into out.status already, and a plain assignment would lose it.
  // The printing failure is therefore applied again here, except over kExitFile.
  out.status = out.stdoutFailed && status != kExitFile ? kExitOutput : status;
}

Outcome runList(Archive& archive) {
  Outcome out;
  JsonArray list;
  out.lines.push_back("прибор\tизмерений\tфайлов\tпервое\tпоследнее\tконфликтов");
  for (const InstrumentSummary& i : archive.instruments()) {
    // An instrument can be known by its files or attempts alone. Its codes then mean nothing, so
    // the text leaves them blank and the JSON gives null.
    const std::string first = i.measurements ? codeText(i.firstCode) : "";
    const std::string last = i.measurements ? codeText(i.lastCode) : "";
    out.lines.push_back(std::to_string(i.instrument) + "\t" + std::to_string(i.measurements) + "\t" +
                        std::to_string(i.files) + "\t" + first + "\t" + last + "\t" + std::to_string(i.conflicts));
    JsonObject j;
    j["instrument"] = i.instrument;
    j["measurements"] = i.measurements;
    j["files"] = i.files;
    j["first"] = i.measurements ? JsonValue(first) : JsonValue();
    j["last"] = i.measurements ? JsonValue(last) : JsonValue();
    j["conflicts"] = i.conflicts;
    list.append(j);
  }
  out.json["instruments"] = list;
  out.json["clock"] = kInstrumentClock;
  return out;
}

// The period's CSV, each row written as it is read: the measurements are never held.
std::string csvOf(Archive& archive, const CliOptions& o, int64_t& count) {
  // The header names ten columns, and the fields below must follow in the same order and number.
  output::CsvWriter csv("instrument,series,start,end,exposure_s,activity_bq_m3,error_bq_m3,flags,sources,conflict",
                        output::csvDialect(o.csvStyle, output::LineEnd::Lf));
  // Needs o.instrument to be set: it is dereferenced without a test. An empty fromCode or toCode
  // leaves that side of the period open.
  archive.eachMeasurement(*o.instrument, o.fromCode, o.toCode, [&](const StoredMeasurement& m) {
    const MeasurementRow& r = m.row;
    csv.field(r.instrument).field(r.series).field(codeText(r.startCode)).field(codeText(r.endCode)).field(r.exposureS);
    // An unknown activity leaves both the value and its error empty. The two empty fields still
    // count as columns; without them flags, sources and conflict would slide to the left.
    if (r.activity != kUnknownActivity)
      csv.field(r.activity).field(activityError(r.activity));
    else
      csv.empty().empty();
    csv.field(r.flags).field(m.sources).field(m.conflict ? 1 : 0);
    csv.endRow();
    ++count;
  });
  return csv.take();
}

// What no output may become: the archive, and the files SQLite keeps beside it.
struct ArchiveFiles {
  // Empty when the archive has no file identity to compare; then the companions' names are the
  // only guard.
  std::optional<files::FileId> id;
  std::vector<std::string> companions;
};

// Writes an output under the save rules; "-" is standard output.
bool writeOutput(const std::string& path, const std::string& bytes, const ArchiveFiles& archiveFiles, Outcome& out) {
  // Standard output skips the file checks. On any failure the status and the error are set here,
  // so callers use the result only to decide whether to say that the file was written.
  if (path == "-") {
    std::cout << bytes << std::flush;
    noteStdout(out);
    return !out.stdoutFailed;
  }
  // Compared by target rather than by a stored id, since SQLite's side files come and go and may
  // not exist at this moment.
  for (const std::string& companion : archiveFiles.companions) {
    if (!files::sameTarget(path, companion)) continue;
    out.errors.push_back("Файл " + shown(path) + " не записан: это служебный файл архива.");
    out.status = kExitOutput;
    return false;
  }
  std::vector<files::FileId> protect;
  if (archiveFiles.id) protect.push_back(*archiveFiles.id);
  const files::Saved saved = files::saveFile(path, bytes, protect);
  if (!saved) {
    out.errors.push_back("Файл " + shown(path) + " не записан: " + fileReason(saved.error()) + ".");
    out.status = kExitOutput;
  }
  return saved.ok();
}

// What the picture module gives; a function is null when the module is not there.
struct PictureModule {
  // The symbols are looked up one by one, so one may be null while the others are not. Callers
  // test each function they are about to call.
  PictureFunction picture = nullptr;
  ProtocolStoreFunction protocolStore = nullptr;
  ProtocolPdfFunction protocolPdf = nullptr;
};

// The picture module, from the folder beside this program's own. Loaded in the
// background from the moment --plot or --protocol is asked for, so that Qt's
// libraries come in while the archive is read.
std::shared_future<PictureModule> pictureModule() {
  // The static makes the load happen once: the first call starts it, and later calls share the
  // same future. Waiting happens in get(), not here.
  static const std::shared_future<PictureModule> loaded =
      std::async(std::launch::async, [] {
        PictureModule m;
        std::error_code ec;
        // The link gives the program's real place, whatever the working directory or PATH. A
        // program in /usr/bin then looks under /usr/bin/../lib for the module.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return m;
        const std::filesystem::path module = self.parent_path() / kPictureModuleDir / kPictureModuleFile;
        // RTLD_LOCAL keeps the module's symbols from serving later loads. The handle is not closed
        // on purpose: the function pointers taken from it must stay valid until the process ends.
        void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) return m;
        // A symbol that is not found gives null, which is what the callers test for. The cast
        // itself checks nothing; the types are asserted where the module is built.
        m.picture = reinterpret_cast<PictureFunction>(dlsym(handle, kPictureSymbol));
        m.protocolStore = reinterpret_cast<ProtocolStoreFunction>(dlsym(handle, kProtocolStoreSymbol));
        m.protocolPdf = reinterpret_cast<ProtocolPdfFunction>(dlsym(handle, kProtocolPdfSymbol));
        return m;
      }).share();
  return loaded;
}

// The period's graph and text report, drawn and written as the viewer does.
void writeHistoryOutputs(Archive& archive, const CliOptions& o, const ArchiveFiles& archiveFiles, Outcome& out) {
  // One bound is enough for a Between period, and the other may stay empty; with neither, the
  // whole history is taken.
  const viewer::archive::PeriodChoice choice{
      o.fromCode || o.toCode ? viewer::archive::Period::Between : viewer::archive::Period::All, o.fromCode, o.toCode};
  const viewer::archive::CodeSpan span = viewer::archive::periodSpan(choice, 0);
  measurement::DecodedSeries series = viewer::archive::loadHistorySeries(archive, *o.instrument, span);
  // With no measurements neither output is attempted, so files from an earlier run stay as they
  // were.
  if (series.measCount == 0) {
    out.errors.push_back("Нет измерений прибора " + std::to_string(*o.instrument) +
                         " за этот период: график и отчёт не построены.");
    out.status = kExitOutput;
    return;
  }
  // Set before the report and the graph are made, because the report's header and the drawn series
  // both carry it.
  series.seriesTitle = viewer::archive::historyTitle(*o.instrument, choice, span, series);
  if (!o.reportOut.empty()) {
    viewer::data::MeasurementTable table;
    table.fill(series);
    const viewer::reports::ReportHeader header{series.seriesTitle, *o.instrument, series.sensitivity,
                                               viewer::data::meanActivityText(series)};
    // The range runs from 1 through the count: a period of 24 measurements gives {1, 24}. The line
    // about writing is left out for standard output, where it would land inside the report.
    if (writeOutput(o.reportOut, viewer::reports::buildReportBytes(header, table, {1, series.measCount}), archiveFiles,
                    out) &&
        o.reportOut != "-")
      out.lines.push_back("Отчёт записан в " + shown(o.reportOut) + ".");
    // Names the file even when the write failed; a script has to look at ok or exit_status, not at
    // the presence of this key.
    out.json["report"] = shown(o.reportOut);
  }
  if (!o.plotOut.empty()) {
    std::string picture;
    // Waits here if the load begun at the start of the command has not finished yet.
    const PictureFunction draw = pictureModule().get().picture;
    // A missing module and a failed drawing share one message; the null test must come first,
    // since draw is called in the same condition.
    if (!draw || !draw(series, o.plotOut, kPlotWidth, kPlotHeight, picture)) {
      out.errors.push_back("Невозможно построить график для " + shown(o.plotOut) + ".");
      out.status = kExitOutput;
    } else if (writeOutput(o.plotOut, picture, archiveFiles, out) && o.plotOut != "-") {
      out.lines.push_back("График записан в " + shown(o.plotOut) + ".");
    }
    out.json["plot"] = shown(o.plotOut);
  }
}

// The period's measurement protocol: the lab's part as radreport takes it, the facts
// from the archive's measurements and files.
void writePeriodProtocol(Archive& archive, const CliOptions& o, const std::string& where,
                         const ArchiveFiles& archiveFiles, Outcome& out) {
  // Set before the first early return, so the JSON names the wanted protocol on failure too.
  out.json["protocol"] = shown(o.protocolOut);
  const viewer::archive::PeriodChoice choice{
      o.fromCode || o.toCode ? viewer::archive::Period::Between : viewer::archive::Period::All, o.fromCode, o.toCode};
  const viewer::archive::PeriodProtocolInput input =
      viewer::archive::loadPeriodProtocolInput(archive, *o.instrument, choice);
  if (input.history.measCount == 0) {
    out.errors.push_back("Нет измерений прибора " + std::to_string(*o.instrument) +
                         " за этот период: протокол не построен.");
    out.status = kExitOutput;
    return;
  }
  // The reference stays valid after the temporary future is gone, because the static copy inside
  // pictureModule keeps the shared state alive.
  const PictureModule& module = pictureModule().get();
  std::ostringstream why;
  std::optional<radreport::LabPart> lab;
  std::string pdf;
  // The lab's part is asked for only when both functions are there, as settings without a renderer
  // would lead to no document.
  if (module.protocolStore && module.protocolPdf) {
    radreport::ProtocolStore store;
    module.protocolStore(store);
    lab = radreport::labPart(o.protocol, *o.instrument, store, why);
  }
  if (lab) {
    viewer::reports::ProtocolFacts facts = viewer::archive::periodProtocolFacts(
        input, *o.instrument, where, lab->settings, lab->settings.fields, std::string("radarchive ") + kRadVersion);
    viewer::reports::addLabFacts(facts, lab->settings.lab, lab->settings.verification, lab->number);
    // Clearing makes an empty pdf the single sign of every failure: a missing module, no lab part,
    // or a drawing that did not succeed.
    if (!module.protocolPdf(facts, input.history, pdf)) pdf.clear();
    out.json["protocol_number"] = lab->number;
  }
  // labPart writes its remarks to a stream. Split into lines, each becomes an error of its own,
  // and this happens even when a lab part was given, so remarks beside a success are told too.
  std::istringstream said(why.str());
  for (std::string line; std::getline(said, line);) out.errors.push_back(line);
  if (pdf.empty()) {
    out.errors.push_back("Невозможно построить протокол для " + shown(o.protocolOut) + ".");
    out.status = kExitOutput;
  } else if (writeOutput(o.protocolOut, pdf, archiveFiles, out) && o.protocolOut != "-") {
    // A pdf with bytes in it can only come from the branch where lab was set, so reading the
    // number here is within bounds.
    out.lines.push_back("Протокол № " + lab->number + " записан в " + shown(o.protocolOut) + ".");
  }
}

// The protocol comes first, then the graph and report, then either the CSV or the listing. Each
// step writes its failure into the same out, and a later success does not reset the status.
Outcome runMeasurements(Archive& archive, const CliOptions& o, const std::string& where,
                        const ArchiveFiles& archiveFiles) {
  Outcome out;
  if (!o.protocolOut.empty()) writePeriodProtocol(archive, o, where, archiveFiles, out);
  if (!o.plotOut.empty() || !o.reportOut.empty()) writeHistoryOutputs(archive, o, archiveFiles, out);
  // A requested document replaces the listing. With --csv as well, the run goes on and writes the
  // table too.
  if (!o.plotOut.empty() || !o.reportOut.empty() || !o.protocolOut.empty()) {
    if (o.csvOut.empty()) return out;
  }
  out.json["instrument"] = *o.instrument;
  if (!o.csvOut.empty()) {
    int64_t count = 0;
    // The text is complete before writeOutput is called, so an archive failure while reading
    // leaves an existing CSV file as it was.
    const std::string csv = csvOf(archive, o, count);
    out.json["count"] = count;
    if (writeOutput(o.csvOut, csv, archiveFiles, out) && o.csvOut != "-")
      out.lines.push_back("Измерений: " + std::to_string(count) + ", записаны в " + shown(o.csvOut) + ".");
    out.json["csv"] = shown(o.csvOut);
    return out;
  }
  JsonArray list;
  int64_t count = 0;
  // The listing fills the text lines and the JSON list in one pass whichever is printed, and holds
  // both until print.
  out.lines.push_back("серия\tначало\tконец\tэкспозиция\tактивность\tисточников\tконфликт");
  archive.eachMeasurement(*o.instrument, o.fromCode, o.toCode, [&](const StoredMeasurement& m) {
    ++count;
    const MeasurementRow& r = m.row;
    out.lines.push_back(std::to_string(r.series) + "\t" + codeText(r.startCode) + "\t" + codeText(r.endCode) + "\t" +
                        std::to_string(r.exposureS) + "\t" + activityShown(r.activity) + "\t" +
                        std::to_string(m.sources) + "\t" + (m.conflict ? "да" : ""));
    JsonObject j;
    j["id"] = m.id;
    j["series"] = r.series;
    j["sensitivity"] = r.sensitivity;
    j["start"] = codeText(r.startCode);
    j["end"] = codeText(r.endCode);
    j["exposure_s"] = r.exposureS;
    // One test decides both JSON values, so the activity and its error are either both numbers or
    // both null.
    const bool known = r.activity != kUnknownActivity;
    j["activity_bq_m3"] = known ? JsonValue(r.activity) : JsonValue();
    j["error_bq_m3"] = known ? JsonValue(activityError(r.activity)) : JsonValue();
    j["flags"] = r.flags;
    j["sources"] = m.sources;
    j["conflict"] = m.conflict;
    list.append(j);
  });
  out.json["count"] = count;
  out.json["measurements"] = list;
  out.json["clock"] = kInstrumentClock;
  return out;
}

Outcome runGaps(Archive& archive, const CliOptions& o) {
  Outcome out;
  JsonArray list;
  out.lines.push_back("с\tпо\tсекунд\tконец серии");
  for (const Gap& g : archive.gaps(*o.instrument, o.longerThanS)) {
    // A gap where series 3 ends and series 4 begins reads "серия 3 → 4"; within one series the
    // text column stays blank, while the JSON carries both numbers regardless.
    const std::string ends =
        g.seriesEnds ? "серия " + std::to_string(g.seriesBefore) + " → " + std::to_string(g.seriesAfter) : "";
    out.lines.push_back(codeText(g.fromCode) + "\t" + codeText(g.toCode) + "\t" + std::to_string(g.seconds) + "\t" +
                        ends);
    JsonObject j;
    j["from"] = codeText(g.fromCode);
    j["to"] = codeText(g.toCode);
    j["seconds"] = g.seconds;
    j["series_ends"] = g.seriesEnds;
    j["series_before"] = g.seriesBefore;
    j["series_after"] = g.seriesAfter;
    list.append(j);
  }
  out.json["instrument"] = *o.instrument;
  out.json["gaps"] = list;
  out.json["clock"] = kInstrumentClock;
  return out;
}

Outcome runFiles(Archive& archive, const CliOptions& o) {
  Outcome out;
  JsonArray list;
  out.lines.push_back("id\tsha256\tбайт\tдобавлен\tприбор\tизмерений\tоткуда\tстанция\tпринят сервером\tимя");
  for (const FileInfo& f : archive.files(o.instrument)) {
    const Provenance& p = f.provenance;
    std::string origin = p.origin == Provenance::Origin::Download ? "загрузка" : "вручную";
    // Port, time and clock offset belong to downloads. Each part is added only if recorded, so the
    // column varies in length but stays one tab-separated field.
    if (p.origin == Provenance::Origin::Download) {
      if (!p.port.empty()) origin += " " + p.port;
      if (p.computerTime) origin += " " + output::computerTimeText(*p.computerTime);
      // Tests whether an offset was recorded, not its value: a measured offset of 0 is still
      // printed.
      if (p.clockOffsetS) origin += " смещение часов " + std::to_string(*p.clockOffsetS) + " с";
    }
    // Stands outside the download branch, so a file added by hand can carry the mark as well.
    if (p.incomplete) origin += " (неполная)";
    out.lines.push_back(std::to_string(f.id) + "\t" + f.sha256 + "\t" + std::to_string(f.size) + "\t" +
                        output::computerTimeText(f.addedAt) + "\t" +
                        (f.instrument ? std::to_string(*f.instrument) : "") + "\t" + std::to_string(f.measurements) +
                        "\t" + origin + "\t" + shown(f.station.value_or("")) + "\t" +
                        (f.receivedAt ? output::computerTimeText(*f.receivedAt) : "") + "\t" + f.name);
    JsonObject j;
    j["id"] = f.id;
    j["sha256"] = f.sha256;
    j["size"] = f.size;
    j["name"] = f.name;
    j["added_at"] = output::computerTimeText(f.addedAt);
    j["instrument"] = JsonValue::orNull(f.instrument);
    j["measurements"] = f.measurements;
    j["origin"] = p.origin == Provenance::Origin::Download ? "download" : "manual";
    // For a manual file these three keys are absent. For a download they are present, with null
    // where the time or offset was not recorded.
    if (p.origin == Provenance::Origin::Download) {
      j["port"] = p.port;
      j["computer_time"] = p.computerTime ? JsonValue(output::computerTimeText(*p.computerTime)) : JsonValue();
      j["clock_offset_s"] = JsonValue::orNull(p.clockOffsetS);
    }
    j["incomplete"] = p.incomplete;
    j["station"] = JsonValue::orNull(f.station);
    j["received_at"] = f.receivedAt ? JsonValue(output::computerTimeText(*f.receivedAt)) : JsonValue();
    list.append(j);
  }
  out.json["files"] = list;
  out.json["clock"] = kComputerClock;
  return out;
}

std::string resultWords(const DownloadAttempt& a) { return stations::attemptResultText(a.result, a.exitStatus); }

Outcome runAttempts(Archive& archive, const CliOptions& o) {
  Outcome out;
  JsonArray list;
  out.lines.push_back("время\tстанция\tпорт\tприбор\tрезультат\tсмещение часов, с\tпринята сервером");
  for (const DownloadAttempt& a : archive.attempts(o.instrument)) {
    // Station, instrument, offset and server time may each be missing; the cell is then empty, and
    // the tabs keep the columns in place.
    out.lines.push_back(output::computerTimeText(a.attemptedAt) + "\t" + shown(a.station.value_or("")) + "\t" +
                        shown(a.port) + "\t" + (a.instrument ? std::to_string(*a.instrument) : "") + "\t" +
                        resultWords(a) + "\t" + (a.clockOffsetS ? std::to_string(*a.clockOffsetS) : "") + "\t" +
                        (a.receivedAt ? output::computerTimeText(*a.receivedAt) : ""));
    JsonObject j;
    j["id"] = a.id;
    j["attempted_at"] = output::computerTimeText(a.attemptedAt);
    j["station"] = JsonValue::orNull(a.station);
    j["port"] = a.port;
    j["instrument"] = JsonValue::orNull(a.instrument);
    // The text joins the result and the exit status into words; the JSON keeps them apart so that
    // a script need not parse a sentence.
    j["result"] = resultName(a.result);
    j["exit_status"] = a.exitStatus;
    j["clock_offset_s"] = JsonValue::orNull(a.clockOffsetS);
    // An empty hash is turned into null, to be told apart from a real one.
    j["sha256"] = a.sha256.empty() ? JsonValue() : JsonValue(a.sha256);
    j["received_at"] = a.receivedAt ? JsonValue(output::computerTimeText(*a.receivedAt)) : JsonValue();
    list.append(j);
  }
  out.json["attempts"] = list;
  out.json["clock"] = kComputerClock;
  return out;
}

// Prints no heading, so an archive without conflicts gives no text at all. Conflicts found here
// leave the status at kExitOk: listing them is what was asked for, unlike in add or ingest.
Outcome runConflicts(Archive& archive, const CliOptions& o) {
  Outcome out;
  JsonArray list;
  for (const Conflict& c : archive.conflicts(o.instrument)) {
    out.lines.push_back(conflictLine(c).substr(2));
    list.append(conflictJson(c));
  }
  out.json["conflicts"] = list;
  out.json["clock"] = kInstrumentClock;
  return out;
}

Outcome runExtract(Archive& archive, const CliOptions& o, const ArchiveFiles& archiveFiles) {
  Outcome out;
  out.json["file_id"] = o.fileId;
  const auto bytes = archive.fileBytes(o.fileId);
  // A number the archive does not have counts as a mistake in the command line, hence kExitUsage
  // and not kExitArchive.
  if (!bytes) {
    out.errors.push_back("В архиве нет файла " + std::to_string(o.fileId) + ".");
    out.status = kExitUsage;
    return out;
  }
  out.json["bytes"] = bytes->size();
  if (writeOutput(o.paths[0], *bytes, archiveFiles, out) && o.paths[0] != "-")
    out.lines.push_back("Файл " + std::to_string(o.fileId) + " (" + files::byteCount(bytes->size()) + ") записан в " +
                        shown(o.paths[0]) + ".");
  return out;
}

Outcome runCheck(Archive& archive) {
  Outcome out;
  const CheckReport r = archive.check();
  JsonArray problems;
  for (const CheckProblem& p : r.problems) {
    // Problems are the answer asked for, so they go to standard output as lines and not into
    // errors. In JSON mode they stand in "problems", and kExitCheck alone makes ok false.
    out.lines.push_back(problemText(p));
    problems.append(out.lines.back());
  }
  out.lines.push_back(r.problems.empty() ? "Архив цел: файлов " + std::to_string(r.files) + ", измерений " +
                                               std::to_string(r.measurements) + "."
                                         : "Найдено ошибок: " + std::to_string(r.problems.size()) + ".");
  out.json["files"] = r.files;
  out.json["measurements"] = r.measurements;
  out.json["problems"] = problems;
  if (!r.problems.empty()) out.status = kExitCheck;
  return out;
}

Outcome runPush(Archive& archive, const CliOptions& o) {
  Outcome out;
  std::optional<files::FileId> serverId;
  std::unique_ptr<Archive> server;
  try {
    // Opened for writing but not for making the schema. The try covers just the opening, so that
    // this failure is worded with the server's name; a DbError thrown later, during the push,
    // reaches the handler in runRadarchive.
    server = openArchive(ArchiveName{o.pushTo, NameOrigin::Option}, serverId, 30000, true, false);
  } catch (const DbError& e) {
    out.status = kExitArchive;  // the server's failure, by its own name
    out.errors.push_back(cannotOpenText(shownName({o.pushTo, NameOrigin::Option}), e));
    return out;
  }
  // Progress is for someone watching: a redirected standard error or JSON mode gets none, which
  // keeps carriage returns out of logs.
  const bool tty = isatty(STDERR_FILENO) && !o.json;
  const Archive::PushResult r = archive.pushTo(*server, [&](int64_t done, int64_t total) {
    if (tty) std::cerr << "\rотправлено " << done << " из " << total << std::flush;
    return true;
  });
  // Ends the progress line, which was rewritten in place without a newline.
  if (tty) std::cerr << "\n";
  const bool toPostgres = isPostgresName(o.pushTo);
  // The reminder about ingest appears only for PostgreSQL and only if a file or an attempt was
  // sent: with 0 files and 2 attempts sent it is still shown.
  out.lines.push_back("Файлов в архиве станции " + std::to_string(r.files) + ": отправлено " + std::to_string(r.sent) +
                      ", уже были на сервере " + std::to_string(r.present) + "; попыток загрузки " +
                      std::to_string(r.attempts) + ", отправлено " + std::to_string(r.attemptsSent) + "." +
                      (toPostgres && r.sent + r.attemptsSent > 0 ? " Сервер примет их (radarchive ingest)." : ""));
  // The redacted form, because a PostgreSQL connection name can hold a password and this object
  // may end up in a log.
  out.json["to"] = redactedName(o.pushTo);
  out.json["files"] = r.files;
  out.json["sent"] = r.sent;
  out.json["present"] = r.present;
  out.json["attempts"] = r.attempts;
  out.json["attempts_sent"] = r.attemptsSent;
  return out;
}

std::string ingestLine(const Archive::IngestResult& r) {
  return "Принято файлов " + std::to_string(r.files) + ": новых " + std::to_string(r.newFiles) + ", уже были " +
         std::to_string(r.knownFiles) + "; новых измерений " + std::to_string(r.measurementsNew) + ", конфликтов " +
         std::to_string(r.conflicts) + "; попыток загрузки " + std::to_string(r.attempts) + ".";
}

// The owner's merge of what stations handed in; with --follow for as long as it runs,
// woken by each hand-in (and every few minutes, should a notice be missed).
Outcome runIngest(Archive& archive, const CliOptions& o) {
  Outcome out;
  // 5 × 60 × 1000 gives 300,000 milliseconds, the five minutes that a missed notice can delay a
  // merge.
  constexpr int kPollMs = 5 * 60 * 1000;
  for (;;) {
    // Merges before the first wait, so what was handed in while nothing was running is taken at
    // once.
    const Archive::IngestResult r = archive.ingest();
    if (!o.follow) {
      out.lines.push_back(ingestLine(r));
      out.json["files"] = r.files;
      out.json["files_new"] = r.newFiles;
      out.json["files_known"] = r.knownFiles;
      out.json["measurements_new"] = r.measurementsNew;
      out.json["conflicts"] = r.conflicts;
      out.json["attempts"] = r.attempts;
      // The merge is done by now; the status only reports that some measurements disagree.
      if (r.conflicts) out.status = kExitConflict;
      return out;
    }
    // An idle pass says nothing. With --follow nothing in this loop ends it: an exception from the
    // archive or a signal does.
    if (r.files || r.attempts) {
      out.lines.push_back(ingestLine(r));
      tell(o, out);
    }
    archive.awaitIncoming(kPollMs);
  }
}

// Returns the exit status: a standard output that refused the words is not success.
int print(const CliOptions& o, const std::string& where, Outcome& out) {
  // A command such as add may have told most of it already; tell prints just the remainder and may
  // still change the status, which is why it is read afterwards.
  if (!o.json) {
    tell(o, out);
    return out.status;
  }
  for (const std::string& e : out.errors) std::cerr << e << "\n";
  {
    // A copy, so that the common keys do not flow back into out. They are set last and win over a
    // command's key of the same name.
    JsonObject obj = out.json;
    obj["command"] = o.commandName.empty() ? JsonValue() : JsonValue(o.commandName);
    if (!where.empty()) obj["db"] = where;
    // Only kExitOk counts as ok, so an add where everything went in but conflicts were found gives
    // false.
    obj["ok"] = out.status == kExitOk;
    obj["exit_status"] = out.status;
    if (!out.errors.empty()) {
      // Several errors become one string joined by newlines; the key is absent when there were
      // none.
      std::string all;
      for (const std::string& e : out.errors) all += (all.empty() ? "" : "\n") + e;
      obj["error"] = all;
    }
    // Sorted by name, as the objects have always been printed.
    std::cout << output::toJson(obj, output::KeyOrder::Sorted) << std::endl;
  }
  // A write failure shows only after the object has been sent, too late to appear in it.
  // Remembering the old count lets the loop below print that new error alone to standard error.
  const size_t before = out.errors.size();
  noteStdout(out);
  for (size_t i = before; i < out.errors.size(); ++i) std::cerr << out.errors[i] << "\n";
  return out.status;
}

// --help and --version: words only, and whether they reached standard output.
int printed(const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return kExitOk;
  std::cerr << files::kStandardOutputUnwritten << "\n";
  return kExitOutput;
}

int runRadarchive(int argc, char** argv) {
  const ParseResult parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const CliOptions& o = parsed.options;
  // Version and help are answered before any archive is named or opened, so they work without one.
  if (parsed.error.empty() && o.command == Command::Version)
    return printed(std::string("radarchive ") + kRadVersion + "\n");
  if (parsed.error.empty() && o.command == Command::Help) return printed(usageText());
  if (!parsed.error.empty()) {
    Outcome out;
    out.status = kExitUsage;
    out.errors.push_back(parsed.error);
    // The empty name leaves "db" out of the object, since no archive has been resolved at this
    // point.
    print(o, {}, out);
    if (!o.json) std::cerr << "radarchive --help: список команд.\n";
    return kExitUsage;
  }
  // Called only to start the load. The static inside keeps the state, so dropping the returned
  // future does not wait for it.
  if (o.command == Command::Measurements && (!o.plotOut.empty() || !o.protocolOut.empty())) pictureModule();
  const ArchiveName named = archiveName(o.db);
  std::string where = shownName(named);
  Outcome out;
  if (o.command == Command::Alerts) {
    // It opens the archive itself: a damaged one is an alert of its own.
    // RADON_ALERTS_NOW (Unix seconds) judges as at another moment: a past record tried
    // against the rules, and the tests' scenarios.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // An empty value, trailing characters or a number not above zero leave the real time in force:
    // "1700000000" is used, "17x" is not, because the parsing stops at the x.
    if (const char* at = std::getenv("RADON_ALERTS_NOW"); at && *at) {
      char* end = nullptr;
      const long long v = std::strtoll(at, &end, 10);
      if (*end == '\0' && v > 0) now = v;
    }
    take(out, runAlerts(named, o, now));
    return print(o, where, out);
  }
  try {
    std::optional<files::FileId> archiveId;
    // Only these make an archive; every other command reads one and opens it read-only.
    // On PostgreSQL only init makes or upgrades the schema, as the tables' owner.
    // publish keeps its marks, in an archive that is there already.
    const bool writes = o.command == Command::Init || o.command == Command::Add || o.command == Command::Publish;
    // publish writes no archive into being: a missing one is a wrong name.
    if (o.command == Command::Publish && !isPostgresName(named.name) && !std::filesystem::exists(named.name))
      throw ArchiveError(
          {.cause = ArchiveFault::Cause::Missing, .where = files::printableName(named.name), .origin = named.origin});
    // Only init passes true at the end; add and publish open for writing without asking for the
    // schema to be made or upgraded.
    auto archive = openArchive(named, archiveId, 30000, writes, o.command == Command::Init);
    // Checked once for the commands in the switch below, so none of them has to tell an unknown
    // instrument from one with nothing to show.
    if (o.instrument && !archive->knowsInstrument(*o.instrument)) {
      refuseUnknownInstrument(out, *o.instrument);
      return print(o, where, out);
    }
    switch (o.command) {
      case Command::Init: {
        // Runs after the opening, when the schema is in place. Either role may be absent, and the
        // text and JSON below follow the same two tests.
        if (o.grantStation || o.grantViewer) archive->grant(o.grantStation, o.grantViewer);
        std::string line = "Архив " + where + " готов, схема " + std::to_string(archive->schemaVersion()) + ".";
        if (o.grantStation)
          line += " Роль «" + shown(*o.grantStation) +
                  "» — станция: читает архив и передаёт файлы и попытки загрузки от своего имени; ничего не меняет и"
                  " не удаляет.";
        if (o.grantViewer) line += " Роль «" + shown(*o.grantViewer) + "» — читатель: только читает.";
        out.lines.push_back(line);
        out.json["schema_version"] = archive->schemaVersion();
        out.json["granted_role"] = o.grantStation ? JsonValue(*o.grantStation) : JsonValue();
        out.json["granted_viewer_role"] = o.grantViewer ? JsonValue(*o.grantViewer) : JsonValue();
        break;
      }
      // runAdd fills out directly so that an exception keeps what was already told. The commands
      // assigned from a return value leave out as it was when they throw, and the handler's error
      // then stands alone.
      case Command::Add: runAdd(*archive, o, archiveId, out); break;
      case Command::List: out = runList(*archive); break;
      case Command::Measurements: out = runMeasurements(*archive, o, where, {archiveId, companionFiles(named)}); break;
      case Command::Gaps: out = runGaps(*archive, o); break;
      case Command::Files: out = runFiles(*archive, o); break;
      case Command::Conflicts: out = runConflicts(*archive, o); break;
      case Command::Extract: out = runExtract(*archive, o, {archiveId, companionFiles(named)}); break;
      case Command::Check: out = runCheck(*archive); break;
      case Command::Push: out = runPush(*archive, o); break;
      case Command::Ingest: out = runIngest(*archive, o); break;
      case Command::Attempts: out = runAttempts(*archive, o); break;
      case Command::Metrics: {
        // Moved over by hand because this result has no lines and no JSON for take to use: the
        // figures go to standard output or the textfile inside runMetrics.
        MetricsOutcome m = runMetrics(*archive, o, archiveId, companionFiles(named));
        out.status = m.status;
        out.errors = std::move(m.errors);
        break;
      }
      case Command::Status: take(out, runStatus(*archive, o, static_cast<int64_t>(std::time(nullptr)))); break;
      case Command::Zone: runZone(*archive, o, out.lines, out.json); break;
      case Command::Publish: take(out, runPublish(*archive, o)); break;
      // Version, Help and Alerts have returned before the switch.
      default: break;
    }
  } catch (const ArchiveError& e) {
    // A role that no grant can limit, or a zone no server knows, is the caller's
    // mistake, not the archive's; a station it does not know is as an instrument.
    const ArchiveFault::Cause cause = e.fault().cause;
    out.status = cause == ArchiveFault::Cause::GrantRefused || cause == ArchiveFault::Cause::UnknownZone ? kExitUsage
                 : cause == ArchiveFault::Cause::UnknownStation ? kExitNoInstrument
                                                                : kExitArchive;
    // Appended, not assigned: errors about files refused before the failure remain in the list.
    out.errors.push_back(errorText(e));
  } catch (const DbError& e) {
    out.status = kExitArchive;
    out.errors.push_back(cannotOpenText(where, e));
  }
  // Reached after a caught failure too, so JSON mode still prints its object, with the totals of
  // an add that broke off.
  return print(o, where, out);
}

}  // namespace
}  // namespace rad::programs::radarchive

int main(int argc, char** argv) {
  // Without this a reader that leaves early, such as head, would kill the process at the next
  // write. Ignored, the signal turns into a failed write that noteStdout can report and count in
  // the status.
  std::signal(SIGPIPE, SIG_IGN);
  // The archive is a local of runRadarchive, so its destructor has run when this returns. That
  // matters because the exit below runs no destructors.
  const int status = rad::programs::radarchive::runRadarchive(argc, argv);
  // Everything is written and the archive closed: Qt's teardown after a picture is
  // no work of the command's.
  std::cout.flush();
  // _Exit need not flush the C streams, so anything still buffered there would be lost without
  // this.
  std::fflush(nullptr);
  // Skips static destructors and atexit handlers, the shared future of the picture module
  // included. Code that relies on either to finish its work would not run.
  std::_Exit(status);
}
