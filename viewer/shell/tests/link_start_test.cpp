/*
 * Checks where findLinkProgram looks, using small executable scripts in a temporary tree: first
 * the viewer's own folder, then the absolute entries of the path list. The process really moves
 * into a folder that holds a copy, so a search that accepted it would return the wrong file or a
 * result where none is due.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "viewer/shell/link_start.h"

namespace fs = std::filesystem;

namespace {
void makeProgram(const fs::path& dir, bool executable = true) {
  fs::create_directories(dir);
  std::ofstream(dir / rad::viewer::shell::kLinkProgramName) << "#!/bin/sh\n";
  fs::permissions(dir / rad::viewer::shell::kLinkProgramName,
                  executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}
}  // namespace

TEST(FindLinkProgram, BesideTheViewerThenPathNeverTheCurrentFolder) {
  const rad::test::TempDir tmp;
  const fs::path root = tmp.path;
  const fs::path viewer = root / "viewer", onPath = root / "path", cwd = root / "cwd";
  fs::create_directories(viewer);
  makeProgram(onPath);
  makeProgram(cwd);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(cwd);

  // The empty entries, "." and "relative" come before the absolute folder, so accepting the
  // current folder would find its copy first.
  const std::string path = "::.:relative:" + onPath.string();
  EXPECT_EQ(rad::viewer::shell::findLinkProgram(viewer.string(), path),
            (onPath / rad::viewer::shell::kLinkProgramName).string());
  makeProgram(viewer);
  EXPECT_EQ(rad::viewer::shell::findLinkProgram(viewer.string(), path),
            (viewer / rad::viewer::shell::kLinkProgramName).string());
  // Only the current folder has it (through ".", an empty entry or a relative viewer folder): not found.
  EXPECT_EQ(rad::viewer::shell::findLinkProgram(".", ".::cwd"), "");
  // A file that is not executable does not count.
  makeProgram(root / "noexec", false);
  EXPECT_EQ(rad::viewer::shell::findLinkProgram((root / "noexec").string(), ""), "");

  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(oldCwd);
}
