// Real programs built through a product home laid out from the stand-ins,
// as the install lays it out: the compile goes through the driver, the
// product script and the product linker, which calls the real linker through
// CallLinker.
#include <filesystem>

#include "driver/driver_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELL_BIN_DIR;

class DemoHome : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder's stand-ins give way to the real ones.
    for (const char *name : {"zelkor", "drumbalt", "brastel"}) {
      std::string script = h_.Path(std::string(name) + ".sh");
      fs::remove(script);
      fs::copy_file(kBin + "/product", script);
      fs::permissions(script, fs::perms::owner_all);
    }
    for (const char *linker : {"nld32/ld", "nld64/ld"}) {
      fs::remove(h_.Path(linker));
      fs::copy_file(kBin + "/nld", h_.Path(linker));
    }
    h_.scratch().Write("hello.c",
                       "#include <stdio.h>\nint main(void) { puts(\"hello from the home\"); }\n");
  }

  DriverRun Build(const std::string &product, const EnvChanges &env) {
    EnvChanges with_real_tools = env;
    // The real compiler, not the recorder that stands in for one.
    with_real_tools["PATH"] = h_.home() + ":/usr/bin:/bin";
    with_real_tools["VELL_IS_VERBOSE"] = "1";
    return h_.Start(product, {"cc", "-o", "hello", "hello.c"}, with_real_tools);
  }

  DriverHome h_;
};

TEST_F(DemoHome, BuildsARealProgramForEachProduct) {
  for (auto [product, display] : std::vector<std::pair<std::string, std::string>>{
           {"zelkor", "Zelkor"}, {"drumbalt", "Drumbalt"}, {"brastel", "Brastel"}}) {
    fs::remove(h_.scratch() / "hello");
    DriverRun run = Build(product, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, testing::HasSubstr(display + ": execvp(/usr/bin/ld, [/usr/bin/ld "));
    EXPECT_THAT(run.err, testing::HasSubstr("-B" + h_.Path("nld64") + "/ "));
    EXPECT_EQ(RunCommand(h_.scratch() / "hello"), "hello from the home\n");
  }
}

TEST_F(DemoHome, SecondEntryIntoTheLinkerIsRefused) {
  DriverRun run = Build("zelkor", {{"LINKER_CALLED_zelkor", "1"}});
  EXPECT_NE(run.status, 0);
  EXPECT_THAT(run.err, testing::HasSubstr("Zelkor: attempt to recursively call linker; exiting\n"));
  EXPECT_FALSE(fs::exists(h_.scratch() / "hello"));
}

}  // namespace
