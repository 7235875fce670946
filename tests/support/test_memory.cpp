// getmem/freemem with checking off (realloc semantics) and on (the sorted
// table of live blocks), checked against a simple model of live addresses.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/memory.h"

namespace {

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::string pointer_text(const void* p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

}  // namespace

TEST(Getmem, ReallocSemanticsWithCheckingOff) {
  void* empty = getmem(nullptr, 0);
  ASSERT_NE(empty, nullptr);  // a valid block even for 0 bytes
  EXPECT_EQ(getmem(empty, 0), nullptr);  // releases it

  auto* p = static_cast<unsigned char*>(getmem(nullptr, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i + 1);
  p = static_cast<unsigned char*>(getmem(p, 100000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i + 1);
  p = static_cast<unsigned char*>(getmem(p, 4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], i + 1);
  freemem(p);
  freemem(nullptr);
}

TEST(Getmem, ArrayCountsAreCheckedIn64Bits) {
  auto* p = static_cast<double*>(getmem_array(nullptr, 10, sizeof(double)));
  ASSERT_NE(p, nullptr);
  p[9] = 1.0;
  // Counts whose bytes pass 32 bits fail and leave the block untouched;
  // no wrapped (smaller) block is ever handed out.
  EXPECT_EQ(getmem_array(p, int64_t{1} << 29, sizeof(double)), nullptr);
  EXPECT_EQ(getmem_array(p, (int64_t{1} << 32) + 1, 1), nullptr);
  EXPECT_EQ(getmem_array(p, INT64_MAX, 8), nullptr);
  EXPECT_EQ(getmem_array(p, -1, 8), nullptr);
  EXPECT_EQ(p[9], 1.0);
  void* none = getmem_array(nullptr, 0, 8);
  EXPECT_NE(none, nullptr);
  freemem(none);
  EXPECT_EQ(getmem_array(p, 0, 8), nullptr);  // releases, as getmem(p, 0)
}

TEST(Checkmem, TableAgainstAModelOfLiveBlocks) {
  checkmem(1);
  std::mt19937 rng(12345);
  std::map<void*, uint32_t> live;
  std::vector<void*> released;  // addresses given back (possibly handed out again)
  std::vector<void*> foreign;
  int expected_bad_free = 0;
  int expected_bad_getmem = 0;

  testing::internal::CaptureStderr();
  for (int step = 0; step < 6000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    if (op < 4 || live.empty()) {
      const uint32_t size = rng() % 200;
      void* p = getmem(nullptr, size);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(live.count(p), 0u);
      live[p] = size;
    } else if (op < 6) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      void* old = it->first;
      const uint32_t size = 1 + rng() % 300;
      void* p = getmem(old, size);
      ASSERT_NE(p, nullptr);
      live.erase(it);
      if (p != old) released.push_back(old);
      live[p] = size;
    } else if (op < 8) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      released.push_back(it->first);
      freemem(it->first);
      live.erase(it);
    } else if (op == 8 && !released.empty()) {
      // A second release of an address that is not live again is refused.
      void* p = released[rng() % released.size()];
      if (live.count(p) != 0) continue;
      freemem(p);
      ++expected_bad_free;
    } else {
      // A block the allocator never gave out.
      void* p = std::malloc(8);
      foreign.push_back(p);
      if (rng() % 2 == 0) {
        freemem(p);
        ++expected_bad_free;
      } else {
        EXPECT_EQ(getmem(p, 64), nullptr);
        ++expected_bad_getmem;
      }
    }
  }
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(messages, "freemem(): BAD POINTER "), expected_bad_free);
  EXPECT_EQ(count_of(messages, "getmem(1): BAD POINTER "), expected_bad_getmem);
  EXPECT_EQ(count_of(messages, "\n"), expected_bad_free + expected_bad_getmem);

  // Every block of the model is still known: releasing them reports nothing.
  testing::internal::CaptureStderr();
  for (auto& [p, size] : live) freemem(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (void* p : foreign) std::free(p);  // refused above, so still ours
  checkmem(0);
}

TEST(Checkmem, MessagesNameTheAddress) {
  void* before = getmem(nullptr, 8);  // obtained while checking was off
  checkmem(1);
  testing::internal::CaptureStderr();
  freemem(before);
  EXPECT_EQ(getmem(before, 16), nullptr);
  freemem(nullptr);  // ignored in this mode too
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "freemem(): BAD POINTER " +
                                                        pointer_text(before) +
                                                        "\ngetmem(1): BAD POINTER " +
                                                        pointer_text(before) + "\n");
  checkmem(0);
  freemem(before);  // unchecked again: released for real
}

TEST(Checkmem, SwitchingOnAgainKeepsTheTableOffDropsIt) {
  checkmem(1);
  void* a = getmem(nullptr, 8);
  checkmem(1);  // the table and its entry stay
  testing::internal::CaptureStderr();
  freemem(a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  void* b = getmem(nullptr, 8);
  checkmem(0);
  checkmem(1);  // a fresh table: b is unknown now
  testing::internal::CaptureStderr();
  freemem(b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "freemem(): BAD POINTER " + pointer_text(b) + "\n");
  checkmem(0);
  freemem(b);
}

TEST(Checkmem, ReleaseBySizeZeroIsReportedAsAllocationFailure) {
  checkmem(1);
  void* a = getmem(nullptr, 8);
  EXPECT_EXIT(getmem(a, 0), testing::ExitedWithCode(64),
              "^ -> getmem\\(\\): Could not allocate 0 bytes\n -> Programme aborted\n\n$");
  // With reports off the caller sees none; the block is gone from the table.
  set_error(nullptr);
  EXPECT_EQ(getmem(a, 0), nullptr);
  testing::internal::CaptureStderr();
  freemem(a);  // refused: already released
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "freemem(): BAD POINTER " + pointer_text(a) + "\n");
  checkmem(0);
}

TEST(Checkmem, TenThousandBlocksFitTheNextEndsTheProcess) {
  checkmem(1);
  std::vector<void*> blocks;
  for (int i = 0; i < 10000; ++i) {
    blocks.push_back(getmem(nullptr, 1));
    ASSERT_NE(blocks.back(), nullptr);
  }
  EXPECT_EXIT(getmem(nullptr, 1), testing::ExitedWithCode(1),
              "^Internal error \\[getmem\\(\\)\\] too many pointers!\n$");
  // Reallocating a live block keeps the count, so it still fits.
  blocks[5000] = getmem(blocks[5000], 64);
  ASSERT_NE(blocks[5000], nullptr);
  testing::internal::CaptureStderr();
  for (void* p : blocks) freemem(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  void* again = getmem(nullptr, 1);  // room again
  EXPECT_NE(again, nullptr);
  freemem(again);
  checkmem(0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Checkmem, FailedGrowthKeepsTheOldBlockKnown) {
  // The child caps its address space so a large growth fails for real.
  EXPECT_EXIT(
      {
        checkmem(1);
        set_error(nullptr);
        auto* p = static_cast<char*>(getmem(nullptr, 16));
        std::strcpy(p, "kept");
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1u << 30;
        setrlimit(RLIMIT_AS, &limit);
        if (getmem(p, 0xF0000000u) != nullptr) std::exit(2);
        if (std::strcmp(p, "kept") != 0) std::exit(3);
        freemem(p);  // still in the table: released without a message
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}
#endif
