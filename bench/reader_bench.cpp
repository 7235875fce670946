// Timing of the matrix reader (fload_matrix) on large files: a pattern file
// of 100,000 rows of 27 values (the size of a real training set) and a file
// of 1,000,000 rows of one value (the weights of a large saved network read
// the same way). The program writes both files into a folder (the same text
// on every platform, drawn from a fixed seed), reads each several times and
// prints the best time of the reads:
//
//   kelvor_reader_bench [FOLDER [READS]]   FOLDER default ".", READS default 5
//
// One line per file: "ROWS x COLS: SECONDS s". bench/reader-bench.sh runs the
// native and the 64-bit Windows build (under wine64) and prints them side by
// side.
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fileio.h"
#include "support/matrix.h"
#include "support/matrix_io.h"

namespace {

struct Case {
  int32_t rows;
  int32_t cols;
  const char* name;
};

constexpr Case CASES[] = {{100000, 27, "reader_100000x27.pat"}, {1000000, 1, "reader_1000000x1.pat"}};

// A file of the matrix text format with values like those of a scaled
// pattern set (six decimals in [-1, 1)); false when it cannot be written.
bool write_file(const std::string& path, const Case& c) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int32_t r = 0; r < c.rows; ++r) {
    for (int32_t k = 0; k < c.cols; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const int64_t micro = static_cast<int64_t>((state >> 33) % 2000000) - 1000000;
      const char* sign = micro < 0 ? "-" : "";
      const int64_t a = micro < 0 ? -micro : micro;
      std::fprintf(f, "%s%s%" PRId64 ".%06" PRId64, k == 0 ? "" : " ", sign, a / 1000000,
                   a % 1000000);
    }
    std::fputc('\n', f);
  }
  return std::fclose(f) == 0;
}

// Seconds of one read of the file; negative when it does not read as the
// expected matrix.
double time_read(const std::string& path, const Case& c) {
  const auto start = std::chrono::steady_clock::now();
  FILE* f = MyOpenFile(path.c_str(), "r");
  if (f == nullptr) return -1.0;
  Matrix* m = fload_matrix(f);
  MyCloseFile(f);
  const auto stop = std::chrono::steady_clock::now();
  const bool right = m != nullptr && m->rows == c.rows && m->cols == c.cols;
  kill_matrix(m);
  return right ? std::chrono::duration<double>(stop - start).count() : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int reads = argc > 2 ? std::atoi(argv[2]) : 5;
  if (argc > 3 || reads < 1) {
    std::fprintf(stderr, "usage: kelvor_reader_bench [FOLDER [READS]]\n");
    return 2;
  }
  for (const Case& c : CASES) {
    const std::string path = folder + "/" + c.name;
    if (!write_file(path, c)) {
      std::fprintf(stderr, "kelvor_reader_bench: cannot write %s\n", path.c_str());
      return 1;
    }
    double best = -1.0;
    for (int i = 0; i < reads; ++i) {
      const double t = time_read(path, c);
      if (t < 0) {
        std::fprintf(stderr, "kelvor_reader_bench: %s did not read back as %" PRId32 " x %" PRId32 "\n",
                     path.c_str(), c.rows, c.cols);
        return 1;
      }
      if (best < 0 || t < best) best = t;
    }
    std::remove(path.c_str());
    std::printf("%" PRId32 " x %" PRId32 ": %.3f s\n", c.rows, c.cols, best);
  }
  return 0;
}
