#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/Launcher.h"
#include "platform/testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The target stand-in: records its architecture folder, arguments and working folder in
// "run.log" beside itself, then stays alive for a while and writes "ended".
const char* kTargetScript =
    "#!/bin/sh\n"
    "log=\"$(dirname \"$0\")/run.log\"\n"
    "{ echo \"program=$0\"; echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"cwd=$(pwd)\"; } > \"$log.tmp\"\n"
    "mv \"$log.tmp\" \"$log\"\n"
    "sleep 2\n"
    "echo ended >> \"$log\"\n";

struct LaunchResult {
  int exitCode = -1000;
  std::string err;
};

// A packaged export: the launcher copied in as "Brannox", and the listed builds of "Pellar".
struct ExportFixture {
  explicit ExportFixture(std::initializer_list<const char*> archs, bool executable = true) {
    root = orvtest::MakeTempDir("export");
    fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "BrannoxPellar", root / "Brannox");
    for (const char* arch : archs) {
      const fs::path dir = root / "bin" / arch;
      fs::create_directories(dir);
      std::ofstream(dir / "Pellar") << kTargetScript;
      fs::permissions(dir / "Pellar", executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    elsewhere = orvtest::MakeTempDir("cwd");
  }

  // Runs the launcher from another working folder; prefix runs it through another program.
  LaunchResult Launch(const std::string& prefix = "", const std::string& args = "") const {
    const fs::path errFile = elsewhere / "stderr.txt";
    const std::string command = "cd '" + elsewhere.string() + "' && " + prefix + "'" + (root / "Brannox").string() +
                                "' " + args + " 2> '" + errFile.string() + "'";
    const int status = std::system(command.c_str());
    LaunchResult run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
  }

  // The log the target wrote, waited for up to 10 s; empty when none came.
  static std::string WaitForLog(const fs::path& log) {
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Log(const char* arch) const { return WaitForLog(root / "bin" / arch / "run.log"); }

  std::string Expected(const char* arch) const {
    return "program=" + (root / "bin" / arch / "Pellar").string() + "\nargc=1\narg=" + root.string() +
           "\ncwd=" + elsewhere.string() + "\n";
  }

  fs::path root, elsewhere;
};

}  // namespace

TEST(Launcher, Paths) {
  EXPECT_EQ(brannox::MakeArchFolderPath("/", "x64"), "//bin/x64");
  EXPECT_EQ(brannox::MakeArchFolderPath("/media/cd", "x86"), "/media/cd/bin/x86");
  EXPECT_EQ(brannox::MakeTargetPath("/media/cd", "x64", "Pellar"), "/media/cd/bin/x64/Pellar");
  EXPECT_EQ(brannox::MakeTargetPath("/", "x86", "Orvella"), "//bin/x86/Orvella");
  EXPECT_EQ(brannox::GetLauncherFolder(), fs::canonical(ORVELLA_BIN_DIR).string());
}

TEST(Launcher, StartsTheBuildOfTheMachine) {
  // This machine is 64-bit: the x64 build gets the launcher folder and keeps the caller's cwd.
  const ExportFixture both({"x64", "x86"});
  const LaunchResult run = both.Launch();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(both.Log("x64"), both.Expected("x64"));
  EXPECT_FALSE(fs::exists(both.root / "bin" / "x86" / "run.log"));

  // A faked 32-bit machine takes x86 even with an x64 build present.
  const ExportFixture faked({"x64", "x86"});
  EXPECT_EQ(faked.Launch("setarch i686 ").exitCode, 0);
  EXPECT_EQ(faked.Log("x86"), faked.Expected("x86"));
  EXPECT_FALSE(fs::exists(faked.root / "bin" / "x64" / "run.log"));
}

TEST(Launcher, FallsBackToX86AndIgnoresArguments) {
  const ExportFixture fixture({"x86"});
  const LaunchResult run = fixture.Launch("", "--data /nowhere 'two words'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(fixture.Log("x86"), fixture.Expected("x86"));
}

TEST(Launcher, EndsWhileTheTargetRuns) {
  const ExportFixture fixture({"x64"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fixture.Launch().exitCode, 0);
  const std::string log = fixture.Log("x64");
  // The target has started and is still sleeping: the launcher did not wait for it.
  EXPECT_EQ(log, fixture.Expected("x64"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(ExportFixture::WaitForLog(fixture.root / "bin" / "x64" / "run.log"), fixture.Expected("x64") + "ended\n");
}

TEST(Launcher, Failures) {
  const ExportFixture none({});
  LaunchResult run = none.Launch();
  EXPECT_EQ(run.exitCode, 255);  // -1
  EXPECT_EQ(run.err, "Brannox: no program at " + (none.root / "bin" / "x86" / "Pellar").string() + "\n");
  EXPECT_FALSE(fs::exists(none.root / "bin"));

  const ExportFixture notExecutable({"x64"}, false);
  run = notExecutable.Launch();
  EXPECT_EQ(run.exitCode, 254);  // -2
  EXPECT_EQ(run.err.rfind("Brannox: cannot start " + (notExecutable.root / "bin" / "x64" / "Pellar").string() + ": ", 0),
            0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(notExecutable.root / "bin" / "x64" / "run.log"));

  EXPECT_FALSE(brannox::StartTarget((none.root / "missing").string(), none.root.string()));
  EXPECT_FALSE(brannox::StartTarget((notExecutable.root / "bin" / "x64" / "Pellar").string(), "/no/such/folder"));
}
