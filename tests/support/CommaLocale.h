#pragma once
// Runs the code of a scope under a locale whose decimal separator is a comma, as the process of a
// host on a German desktop does: the C library's locale and the C++ global locale both. The
// install script provides the locale, so a missing one fails the test instead of skipping it.
// The "C" locale comes back at the end of the scope.
namespace svgtest {

class CommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  CommaLocale();  // adds a test failure when the locale cannot be set
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Whether the locale is set and its decimal separator is a comma.
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace svgtest
