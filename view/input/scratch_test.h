// A scratch folder for a test, the working directory while it runs, and
// tanglet-view run in it.
#ifndef TANGLET_VIEW_INPUT_SCRATCH_TEST_H_
#define TANGLET_VIEW_INPUT_SCRATCH_TEST_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "view/input/libclang.h"

class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir_), nullptr);
    made_ = true;
    ASSERT_NE(getcwd(back_, sizeof back_), nullptr);
    ASSERT_EQ(chdir(dir_), 0);
  }
  void TearDown() override {
    if (!made_) return;
    EXPECT_EQ(chdir(back_), 0);
    remove_tree(dir_);
  }
  std::string file(const std::string& name, const std::string& text, mode_t mode = 0644) {
    const std::string path = std::string(dir_) + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  // "$D" in text as the folder's absolute path.
  std::string here(std::string text) const {
    for (size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir_);
    return text;
  }
  program_run view(std::vector<std::string> args) {
    run_options o;
    o.args = std::move(args);
    return run_program(TANGLET_VIEW_BIN, o);
  }
  char dir_[32] = "/tmp/tanglet-build-XXXXXX";
  char back_[4096] = "";
  bool made_ = false;
};

// A scratch folder for tests that parse: skipped where libclang is missing.
class FrontEnd : public Scratch {
 protected:
  void SetUp() override {
    if (std::string why; !load_libclang(why)) GTEST_SKIP() << why;
    Scratch::SetUp();
  }
};

#endif  // TANGLET_VIEW_INPUT_SCRATCH_TEST_H_
