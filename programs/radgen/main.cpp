// radgen --out DIR: writes the sample measurement files into DIR.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "programs/radgen/sample_set.h"
#include "rad_version.h"

namespace {
constexpr const char* kUsage =
    "Использование: radgen --out КАТАЛОГ\n"
    "       radgen --station-year КАТАЛОГ\n"
    "Записывает образцы файлов измерений (*.rad) в существующий КАТАЛОГ;\n"
    "при каждом запуске те же байты. --station-year: год загрузок станции\n"
    "(прибор 1234, 2025 год, по серии в неделю) для архива.\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n"
    "Код выхода: 0 файлы записаны, 1 файл не записан, 2 неверный вызов.\n";

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("radgen %s\n", kRadVersion);
    return 0;
  }
  const bool year = argc == 3 && std::strcmp(argv[1], "--station-year") == 0;
  if (argc != 3 || (!year && std::strcmp(argv[1], "--out") != 0) || argv[2][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[2];
  for (const rad::programs::radgen::SampleFile& file :
       year ? rad::programs::radgen::makeStationYear() : rad::programs::radgen::makeSampleSet()) {
    const std::string path = dir + "/" + file.name;
    if (!writeFile(path, file.bytes)) {
      std::fprintf(stderr, "radgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
