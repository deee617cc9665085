// Which kernels of a family (the step's, the frame's) have passed their
// check against the plain path: each is checked once, at its first use by
// any thread, and a kernel that fails is said once on standard error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace torvan {

template <std::size_t Kernels>
class KernelChecks {
 public:
  // Whether kernel `index` passes; `check` runs only the first time, and a
  // failure prints `refusal` (a line) then.
  template <class Check>
  bool passes(std::size_t index, Check check, const std::string& refusal) {
    const std::lock_guard<std::mutex> lock(mutex_);
    State& state = states_.at(index);
    if (state == State::unchecked) {
      state = check() ? State::passed : State::failed;
      if (state == State::failed) std::fprintf(stderr, "%s\n", refusal.c_str());
    }
    return state == State::passed;
  }

  // Every kernel is checked again at its next use (for the tests' broken kernels).
  void forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    states_.fill(State::unchecked);
  }

 private:
  enum class State { unchecked, passed, failed };
  std::mutex mutex_;
  std::array<State, Kernels> states_{};
};

}  // namespace torvan
