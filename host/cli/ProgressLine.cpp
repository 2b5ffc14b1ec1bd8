/*
 * Shows a status line from a ticker thread while the run's own output passes through a stream
 * buffer that erases that line first. Both sides write to the same target buffer, so one mutex
 * guards it together with the flag telling whether a line is on screen. A second mutex and a
 * condition variable carry the stop request, so that the ticker can be woken in the middle of a
 * wait. Stopping joins the thread before the last clear, so nothing is drawn afterwards.
 */
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <utility>

namespace {

using Clock = StageClock::Clock;

constexpr std::chrono::milliseconds kDefaultDelay{1000};
// Often enough that a percentage moves smoothly, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kTick{100};
constexpr char kClearLine[] = "\r\033[K";

// A second, unless a test asks for less (SVGFILTER_TEST_PROGRESS_AFTER, in milliseconds).
Clock::duration Delay() {
  const char* text = std::getenv("SVGFILTER_TEST_PROGRESS_AFTER");
  if (!text) return kDefaultDelay;
  const char* end = text + std::char_traits<char>::length(text);
  unsigned ms = 0;
  const auto [at, ec] = std::from_chars(text, end, ms);
  // The whole text must be a number that fits: "250" gives 250 ms, "250x" the default.
  return ec == std::errc() && at == end ? std::chrono::milliseconds(ms) : kDefaultDelay;
}

}  // namespace

int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

ProgressLine::ClearingBuffer::ClearingBuffer(std::streambuf* target, std::mutex* lock, bool* shown)
    : target_(target), lock_(lock), shown_(shown) {}

// The caller holds *lock_, as the ticker changes *shown_ too.
void ProgressLine::ClearingBuffer::ClearShownLine() {
  if (!*shown_) return;
  target_->sputn(kClearLine, sizeof kClearLine - 1);
  *shown_ = false;
}

ProgressLine::ClearingBuffer::int_type ProgressLine::ClearingBuffer::overflow(int_type c) {
  // An eof argument carries no character to write; not_eof reports success for it.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  std::lock_guard<std::mutex> held(*lock_);
  ClearShownLine();
  return target_->sputc(traits_type::to_char_type(c));
}

std::streamsize ProgressLine::ClearingBuffer::xsputn(const char* s, std::streamsize n) {
  std::lock_guard<std::mutex> held(*lock_);
  ClearShownLine();
  return target_->sputn(s, n);
}

int ProgressLine::ClearingBuffer::sync() {
  std::lock_guard<std::mutex> held(*lock_);
  return target_->pubsync();
}

ProgressLine::ProgressLine(std::ostream& terminal, int columns, std::string file,
                           const StageClock* clock)
    : target_(terminal.rdbuf()),
      columns_(columns),
      file_(std::move(file)),
      clock_(clock),
      buffer_(target_, &lock_, &shown_),
      stream_(&buffer_) {
  // Started last, once the members Run() uses are all constructed.
  ticker_ = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine() { Stop(); }

void ProgressLine::Stop() {
  // A second call, such as the destructor's after an explicit Stop(), ends here.
  if (!ticker_.joinable()) return;
  {
    // Set under the lock, or the ticker could test the flag, miss the notification and sleep on.
    std::lock_guard<std::mutex> held(stopLock_);
    stopping_ = true;
  }
  stopped_.notify_all();
  ticker_.join();
  Clear();
}

// Waits for the delay, then redraws the line at each tick while it says something new.
void ProgressLine::Run() {
  std::unique_lock<std::mutex> held(stopLock_);
  // A run that stops within the delay never draws a line.
  if (stopped_.wait_until(held, clock_->Started() + Delay(), [this] { return stopping_; })) return;
  std::string drawn;
  do {
    std::string text = Text();
    if (text != drawn) Draw(text);
    drawn = std::move(text);
  } while (!stopped_.wait_for(held, kTick, [this] { return stopping_; }));
}

// "in.svg: draw 45% (3 s)", cut to the terminal's width so that "\r" rewrites all of it.
std::string ProgressLine::Text() const {
  const Stage stage = clock_->Current();
  if (stage == Stage::kNone) return {};
  // Appended piece by piece: GCC 12 at -O3 warns of a false -Wrestrict on concatenations.
  std::string text = file_;
  text.append(": ").append(StageName(stage));
  if (const int percent = clock_->Percent(); percent >= 0)
    text.append(" ").append(std::to_string(percent)).append("%");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - clock_->Started());
  text.append(" (").append(std::to_string(seconds.count())).append(" s)");
  // One column stays free so that the cursor does not wrap: 80 columns allow 79 characters.
  const std::size_t width = columns_ > 1 ? static_cast<std::size_t>(columns_ - 1) : 79;
  // Cut from the front, which keeps the stage and the time.
  if (text.size() > width) text.erase(0, text.size() - width);
  return text;
}

void ProgressLine::Draw(const std::string& text) {
  std::lock_guard<std::mutex> held(lock_);
  target_->sputn(kClearLine, sizeof kClearLine - 1);
  target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  target_->pubsync();
  // Empty text only erases, leaving no line to clear.
  shown_ = !text.empty();
}

void ProgressLine::Clear() {
  std::lock_guard<std::mutex> held(lock_);
  if (shown_) target_->sputn(kClearLine, sizeof kClearLine - 1);
  target_->pubsync();
  shown_ = false;
}
