// The answer lines of a run, kept so that the next run can offer each one
// again on its question, exactly as it was typed, for the user to accept
// with Enter or to edit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvan {

class AnswerLines {
 public:
  // The line the question now asked starts with: the previous run's accepted
  // line for the same question, or nothing.
  std::string_view offer() const {
    return accepted_.size() < offered_.size() ? std::string_view(offered_[accepted_.size()]) : std::string_view();
  }

  // The line a question accepted; the next question is asked after it.
  void accept(std::string_view line) { accepted_.emplace_back(line); }

  // This run's lines become the offers of the next run.
  void start_again() {
    offered_ = std::move(accepted_);
    accepted_.clear();
  }

  const std::vector<std::string>& accepted() const { return accepted_; }

 private:
  std::vector<std::string> offered_;
  std::vector<std::string> accepted_;
};

}  // namespace torvan
