// Writes the 20-instrument network of station_network.h into a new SQLite archive,
// its times counted back from now: the screenshot's archive (scripts/screenshots.sh).
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "archive/core/archive.h"
#include "viewer/stations/tests/station_network.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::filesystem::exists(argv[1])) {
    std::fprintf(stderr, "usage: station-network-fixture NEW-ARCHIVE.sqlite\n");
    return 2;
  }
  rad::archive::Archive archive(rad::archive::openSqlite(argv[1], true));
  rad::viewer::stations::test::addStationNetwork(archive, static_cast<int64_t>(std::time(nullptr)));
  return 0;
}
