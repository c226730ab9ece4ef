/*
 * Reduces a folder name to one of a fixed list of sequence names by searching it for key words.
 * The name is first brought to one form of accents and case, so that plain byte searches are
 * enough. Then a leading number is stripped, excluded names are turned away, and the first pattern
 * found decides.
 */
#include "ostravel/apprentissage/canonique.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <regex>
#include <utility>
#include <vector>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::apprentissage {

namespace {

bool contient(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ASCII letters and digits, and any byte of a multi-byte UTF-8 letter, are word characters.
bool lettre_de_mot(char c) {
    // std::isalnum is undefined for a negative char, hence the cast.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Both neighbours of a match must be non-word characters: "CAM 2" matches, "CAMERA" does not. The
// search goes on after a failed match, so "CAMERA CAM" is still found.
bool contient_mot_ascii(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool start_ok = at == 0 || !lettre_de_mot(text[at - 1]);
        const size_t end = at + word.size();
        const bool end_ok = end == text.size() || !lettre_de_mot(text[end]);
        if (start_ok && end_ok) return true;
    }
    return false;
}

}  // namespace

std::string normaliser_nom(const std::string& nom) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(nom);
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composed;
    }
    text.toUpper(icu::Locale::getRoot());
    // Upper-casing may leave letters decomposed (a rare title-case form); compose again.
    status = U_ZERO_ERROR;
    // ICU calls do nothing when status already holds a failure, which is why it is reset before
    // this second pass.
    if (nfc) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composed;
    }
    std::string out;
    text.toUTF8String(out);
    return sans_blancs(out);
}

std::optional<std::string> canonique(const std::string& nom_dossier) {
    // "03 - Mairie" becomes "03 - MAIRIE", then "MAIRIE".
    static const std::regex leading_number(R"(^[0-9]+\s*-\s*)");
    const std::string name = sans_blancs(
        std::regex_replace(normaliser_nom(nom_dossier), leading_number, "", std::regex_constants::format_first_only));

    // These exclusions must run before the patterns: "DISCOURS EGLISE" would otherwise be labelled
    // "Église", and "DISCOURS + SOIRÉE" would be labelled "Discours".
    if (name.rfind("RUSH -", 0) == 0 || contient_mot_ascii(name, "CAM") || contient(name, "2EME CAM") ||
        contient(name, "DISCOURT EGLISE") || contient(name, "DISCOURS EGLISE") || contient(name, "+")) {
        return std::nullopt;
    }
    // The order matters when a name holds several words: "PREPA MAIRIE" gives "Préparation". Cut
    // words such as "SOIR" cover both "SOIRÉE" and "SOIREE".
    static const std::vector<std::pair<std::vector<std::string>, std::string>> patterns = {
        {{"PREPA", "PRÉPARATION", "PREPARATION"}, "Préparation"},
        {{"MAIRIE"}, "Mairie"},
        {{"ÉGLISE", "EGLISE"}, "Église"},
        {{"LAÏC", "LAIC", "LAÏQUE"}, "Cérémonie laïque"},
        {{"COCKTAIL", "PHOTOS DE GROUPE"}, "Cocktail"},
        {{"SEANCE", "SÉANCE"}, "Séance couple"},
        {{"DISCOUR"}, "Discours"},
        {{"SOIR"}, "Soirée"},
        {{"DRONE"}, "Drone"},
    };
    for (const auto& [words, sequence] : patterns) {
        for (const auto& w : words) {
            if (contient(name, w)) return sequence;
        }
    }
    return std::nullopt;
}

}  // namespace vireline::ostravel::apprentissage
