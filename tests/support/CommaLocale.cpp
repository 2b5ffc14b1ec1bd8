/*
 * Switches the whole process to a comma-decimal locale for the lifetime of an object, and checks
 * through the C library that the switch took effect.
 */
#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace svgtest {

CommaLocale::CommaLocale() {
  try {
    // Setting a named C++ global locale sets the C library's locale as well.
    std::locale::global(std::locale(kName));
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << "the locale " << kName << " is not installed (scripts/install-deps.sh "
                  << "generates it): " << e.what();
    // The locale constructor throws before the global locale changes, so active_ stays false and
    // the old locale remains.
    return;
  }
  const std::lconv* conventions = std::localeconv();
  active_ = conventions && std::string(conventions->decimal_point) == ",";
  if (!active_) ADD_FAILURE() << "the locale " << kName << " has no decimal comma";
}

CommaLocale::~CommaLocale() {
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

}  // namespace svgtest
