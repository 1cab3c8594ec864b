// radgen --out DIR: writes the sample measurement files into DIR.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/option_table.h"
#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "programs/radgen/sample_set.h"
#include "rad_version.h"

namespace {

// True only if every byte was accepted and the close succeeded. Buffered data may reach the disk
// only at fclose, so a full disk can first show there. An existing file is emptied on opening, and
// a failed write can leave it incomplete.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

// An empty dir means that no option has been given yet.
struct Asked {
  std::string dir;
  bool stationYear = false;
};

rad::command_line::OptionTable table(Asked& asked) {
  rad::command_line::OptionTable t(
      "radgen --out КАТАЛОГ\n"
      "       radgen --station-year КАТАЛОГ",
      "Записывает образцы файлов измерений (*.rad) в существующий КАТАЛОГ;\n"
      "при каждом запуске те же байты.");
  // Both options share this handler and differ only in year. Refusing an empty name keeps the
  // empty dir free to mean "not given", which the first test and main() rely on.
  auto into = [&asked](bool year) {
    return [&asked, year](const std::string& dir) {
      if (!asked.dir.empty()) return rad::command_line::Refusal("--out и --station-year не указывают вместе");
      if (dir.empty()) return rad::command_line::Refusal("нужно имя каталога");
      asked = {dir, year};
      return rad::command_line::Refusal();
    };
  };
  t.value("--out", "КАТАЛОГ", "образцы для samples/", into(false))
      .value("--station-year", "КАТАЛОГ", "год загрузок станции (прибор 1234, 2025 год,\nпо серии в неделю) для архива",
             into(true))
      .footer("Код выхода: 0 файлы записаны, 1 файл не записан, 2 неверный вызов.\n");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  Asked asked;
  const rad::command_line::OptionTable options = table(asked);
  rad::command_line::Parsed parsed = options.parse(std::vector<std::string>(argv + 1, argv + argc));
  // Only a plain run needs a directory, so --help still works without one. The replaced result
  // makes answered() report wrong usage with status 2.
  if (parsed.action == rad::command_line::Parsed::Action::Run && asked.dir.empty())
    parsed = {rad::command_line::Parsed::Action::WrongUsage, "нужен --out КАТАЛОГ или --station-year КАТАЛОГ"};
  if (const std::optional<int> status = options.answered(parsed, "radgen", kRadVersion, 2)) return *status;
  for (const rad::programs::radgen::SampleFile& file :
       asked.stationYear ? rad::programs::radgen::makeStationYear() : rad::programs::radgen::makeSampleSet()) {
    const std::string path = asked.dir + "/" + file.name;
    // The first failure ends the run with 1; files written before it stay in place.
    if (!writeFile(path, file.bytes)) {
      std::fprintf(stderr, "radgen: невозможно записать %s: %s\n", rad::files::printableName(path).c_str(),
                   rad::files::systemReason(errno).c_str());
      return 1;
    }
  }
  return 0;
}
