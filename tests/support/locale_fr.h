#pragma once
// The numeric locale of a French desktop, switched on for one scope as GTK switches it for
// the whole process when the window opens ("1,5" instead of "1.5" in printf and strtod).

#include <string>

namespace vireline::test {

class LocaleNumeriqueFrancaise {
public:
    LocaleNumeriqueFrancaise();
    ~LocaleNumeriqueFrancaise();
    LocaleNumeriqueFrancaise(const LocaleNumeriqueFrancaise&) = delete;
    LocaleNumeriqueFrancaise& operator=(const LocaleNumeriqueFrancaise&) = delete;

    // False when the system has no French locale (`./test` generates fr_FR.UTF-8).
    bool active() const { return active_; }

private:
    std::string precedente_;
    bool active_ = false;
};

}  // namespace vireline::test
