#pragma once
// A French-style numeric locale (decimal comma) made for the test run, to show that what is
// written or read for a machine does not depend on the process's locale.

#include <locale>
#include <string>

namespace vireline::test {

// While alive, the process's C locale (LC_NUMERIC) and C++ global locale write and read
// numbers with a decimal comma. Raises std::runtime_error when the locale cannot be made
// (localedef missing).
class LocaleVirgule {
public:
    LocaleVirgule();
    ~LocaleVirgule();
    LocaleVirgule(const LocaleVirgule&) = delete;
    LocaleVirgule& operator=(const LocaleVirgule&) = delete;

private:
    std::string ancienne_c_;
    std::locale ancienne_cpp_;
};

}  // namespace vireline::test
