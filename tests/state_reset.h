// Every test of a binary starts from the load-time state of the libraries
// it tests: a listener calls the subsystem's reset function before each test
// (before its fixture is made), so a test passes alone, in a whole run and
// in a shuffled one alike. Each binary registers its reset once, in its
// test_state_reset.cpp.
#pragma once

#include <gtest/gtest.h>

namespace test_state {

class ResetBeforeEachTest : public testing::EmptyTestEventListener {
 public:
  explicit ResetBeforeEachTest(void (*reset)()) : reset_(reset) {}
  void OnTestStart(const testing::TestInfo&) override { reset_(); }

 private:
  void (*reset_)();
};

// Registers reset; gtest owns the listener. Used as the initialiser of a
// namespace-scope constant, so it runs before main.
inline bool reset_before_each_test(void (*reset)()) {
  testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest(reset));
  return true;
}

}  // namespace test_state
