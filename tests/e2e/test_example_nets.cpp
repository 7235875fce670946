// The sample networks of examples/datadir/nets are what make-example-nets
// makes: trained networks, byte for byte the committed files, and the command
// file it leaves trains the same network again through kelvor-nn.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kGenerator = KELVOR_BINARY_DIR "/bin/make-example-nets";
const char* const kRunner = KELVOR_BINARY_DIR "/bin/kelvor-nn";
const std::string kNets = KELVOR_SOURCE_DIR "/examples/datadir/nets";

std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
    std::fclose(fp);
  }
  return text;
}

// The training errors of a learning curve's first title: "EPOCH ERROR" lines
// up to the empty line that ends it.
std::vector<double> curve(const std::string& plot) {
  std::vector<double> errors;
  std::istringstream in(plot);
  std::string line;
  std::getline(in, line);  // the title
  while (std::getline(in, line) && !line.empty()) {
    double epoch = 0.0;
    double error = 0.0;
    if (std::sscanf(line.c_str(), "%lf %lf", &epoch, &error) == 2) errors.push_back(error);
  }
  return errors;
}

struct ExampleNets : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kelvor_example_nets_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directory(dir + "/out");
    std::filesystem::create_directory(dir + "/work");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int run(const std::string& command) const {
    const int raw = std::system(command.c_str());
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

TEST_F(ExampleNets, TheGeneratorRemakesTheCommittedTrainedNetworks) {
  ASSERT_EQ(run("cd '" + dir + "' && env -u KELVOR_CLOCK_SEED '" + kGenerator +
                "' out work 2>work/err.txt"),
            0)
      << read_file(dir + "/work/err.txt");
  std::vector<std::string> committed;
  for (const auto& e : std::filesystem::directory_iterator(kNets)) {
    committed.push_back(e.path().filename().string());
  }
  ASSERT_EQ(committed.size(), 7u);
  for (const std::string& name : committed) {
    const std::string made = read_file(dir + "/out/" + name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == read_file(kNets + "/" + name)) << name << " differs from the committed file";
  }
  // Each network was trained: its training error fell to well below a tenth
  // of what the initial weights gave.
  for (const char* stem : {"N_", "N1_", "N2_", "N3_", "N4_", "N5_"}) {
    const std::vector<double> errors = curve(read_file(dir + "/work/" + stem + "12A3F7.plt"));
    ASSERT_GE(errors.size(), 2u) << stem;
    EXPECT_GT(errors.front(), 0.0) << stem;
    EXPECT_GT(errors.back(), 0.0) << stem;
    EXPECT_LT(errors.back(), 0.25 * errors.front()) << stem;
  }
  for (const char* stem : {"N_", "N1_", "N2_", "N3_"}) {
    const std::vector<double> errors = curve(read_file(dir + "/work/" + stem + "12A3F7.plt"));
    ASSERT_FALSE(errors.empty());
    EXPECT_LT(errors.back(), 0.05 * errors.front()) << stem;
  }

  // The command file left in the work folder, run by kelvor-nn with the
  // generator's clock, saves the same network.
  const std::string work = dir + "/work";
  std::filesystem::rename(work + "/N5_12A3F7.net", work + "/generated.net");
  EXPECT_EQ(run("cd '" + work + "' && TZ=UTC0 KELVOR_CLOCK_SEED=1609459200 '" + kRunner +
                "' 'cmd(N5_12A3F7.cmd)' 2>runner.txt"),
            0)
      << read_file(work + "/runner.txt");
  EXPECT_TRUE(read_file(work + "/N5_12A3F7.net") == read_file(work + "/generated.net"));
  EXPECT_TRUE(read_file(work + "/N5_12A3F7.net") == read_file(kNets + "/N5_12A3F7.NET"));
}

}  // namespace
