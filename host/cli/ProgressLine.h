#pragma once
// The progress line of one file's run on a terminal: once the run has taken a second, one line
// on stderr, rewritten in place ("\r"), names the stage being run ("in.svg: draw 45% (3 s)"),
// and it is cleared when the run ends. Whatever else the run prints goes through stream(),
// which clears the line first, so the line never mixes with a message; it comes back at the
// next tick.
//
// For the tests of the line only: SVGFILTER_TEST_PROGRESS_AFTER=MS shows it after MS
// milliseconds instead of a second, so that a small drawing shows it. Nothing else reads the
// variable.
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "Stages.h"

class ProgressLine {
 public:
  // Lines go to `terminal` (stderr on a terminal of `columns` characters, 0: unknown), naming
  // `file`; the stage and the rows come from `clock`.
  ProgressLine(std::ostream& terminal, int columns, std::string file, const StageClock* clock);
  ~ProgressLine();  // stops and clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Where the run prints everything else meanwhile.
  std::ostream& stream() { return stream_; }
  // Stops the line and clears it; later messages still go through stream().
  void Stop();

 private:
  // Passes text on to the terminal's buffer, clearing a line that is shown first.
  class ClearingBuffer : public std::streambuf {
   public:
    ClearingBuffer(std::streambuf* target, std::mutex* lock, bool* shown);

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void ClearShownLine();
    std::streambuf* target_;
    std::mutex* lock_;
    bool* shown_;
  };

  void Run();
  std::string Text() const;
  void Draw(const std::string& text);
  void Clear();

  std::streambuf* target_;
  int columns_;
  std::string file_;
  const StageClock* clock_;
  std::mutex lock_;  // the terminal's buffer and shown_
  bool shown_ = false;
  ClearingBuffer buffer_;
  std::ostream stream_;
  std::mutex stopLock_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread ticker_;
};

// The columns of the terminal stderr is, 0 when unknown.
int TerminalColumns();
