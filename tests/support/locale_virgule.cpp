#include "support/locale_virgule.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOM = "fr_VIRGULE";

// Only the numeric category matters; the locale is compiled once into the test media cache.
fs::path dossier_locales() {
    static std::once_flag fait;
    static fs::path dossier = test_media_dir() / "locales";
    std::call_once(fait, [] {
        if (fs::exists(dossier / NOM / "LC_NUMERIC")) return;
        // Made aside and renamed into place: test processes running at once never read half.
        fs::create_directories(dossier);
        std::string modele = (dossier / ".atelier_XXXXXX").string();
        if (!::mkdtemp(modele.data())) throw std::runtime_error("mkdtemp a échoué dans " + dossier.string());
        const fs::path atelier = modele;
        const fs::path source = atelier / "virgule.def";
        write_file(source,
                   "comment_char %\nescape_char /\nLC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                   "grouping 3;3\nEND LC_NUMERIC\n");
        // -c: the other categories are left at their defaults (localedef warns about them).
        ostravel::fondation::run(
            {"localedef", "-c", "-i", source.string(), "-f", "ANSI_X3.4-1968", (atelier / NOM).string()});
        if (!fs::exists(atelier / NOM / "LC_NUMERIC"))
            throw std::runtime_error("localedef n'a pas produit la locale " + std::string(NOM));
        std::error_code ec;
        fs::rename(atelier / NOM, dossier / NOM, ec);  // taken by another process: theirs serves
        fs::remove_all(atelier, ec);
    });
    return dossier;
}

}  // namespace

LocaleVirgule::LocaleVirgule() : ancienne_c_(std::setlocale(LC_NUMERIC, nullptr)) {
    ::setenv("LOCPATH", dossier_locales().c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, NOM)) throw std::runtime_error("locale fr_VIRGULE inutilisable");
    ancienne_cpp_ = std::locale::global(std::locale(std::locale::classic(), NOM, std::locale::numeric));
    // std::locale::global may have reset the C locale: ask again for the numeric category.
    std::setlocale(LC_NUMERIC, NOM);
}

LocaleVirgule::~LocaleVirgule() {
    std::locale::global(ancienne_cpp_);
    std::setlocale(LC_NUMERIC, ancienne_c_.c_str());
    ::unsetenv("LOCPATH");
}

}  // namespace vireline::test
