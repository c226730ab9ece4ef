/*
 * Switches LC_NUMERIC to the first French locale name the system accepts, then restores the
 * previous one on destruction.
 */
#include "support/locale_fr.h"

#include <clocale>

namespace vireline::test {

LocaleNumeriqueFrancaise::LocaleNumeriqueFrancaise() {
    // Copied at once, since a later `setlocale` may overwrite the returned string.
    if (const char* courante = std::setlocale(LC_NUMERIC, nullptr)) precedente_ = courante;
    for (const char* nom : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, nom)) {
            active_ = true;
            break;
        }
    }
}

LocaleNumeriqueFrancaise::~LocaleNumeriqueFrancaise() {
    std::setlocale(LC_NUMERIC, precedente_.empty() ? "C" : precedente_.c_str());
}

}  // namespace vireline::test
