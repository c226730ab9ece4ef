/*
 * Translates a batch of sentences by running the apertium program once per mode, each run reading
 * what the previous one wrote. The batch travels as one text with a line per sentence, so position
 * alone ties a translation to its source: line breaks inside a sentence are removed on the way in,
 * and the lines are counted on the way out. The modes are chosen at construction, which fails for
 * a pair that has none, so a translator that exists has at least one mode to run.
 */
#include "ostravel/traduction/apertium.h"

#include <sstream>
#include <stdexcept>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::traduction {

namespace {

// One text per line: a text's own line breaks become spaces.
std::string une_ligne(std::string texte) {
    for (char& c : texte) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return texte;
}

// Apertium marks words it could not generate with "#" and ambiguous ones with "@".
std::string sans_marques(const std::string& ligne) {
    std::string propre;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
        const bool debut_de_mot = i == 0 || ligne[i - 1] == ' ';
        // A mark counts only at the start of the line or after a space, so "#dog" becomes "dog"
        // while "C#" keeps its sign.
        if (debut_de_mot && (ligne[i] == '#' || ligne[i] == '@')) continue;
        propre += ligne[i];
    }
    return sans_blancs(propre);
}

std::string passer(const std::string& programme, const std::string& mode, const std::string& texte) {
    fondation::RunOptions options;
    options.input = texte;
    options.timeout = std::chrono::seconds(120);
    fondation::RunResult r;
    try {
        // With -u Apertium leaves out the "*" it puts before unknown words, which would otherwise
        // be fed to the next mode.
        r = fondation::run({programme, "-u", mode}, options);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Apertium n'est pas installé (paquet Debian « apertium ») : ") + e.what());
    }
    if (r.returncode != 0) {
        throw std::runtime_error("Apertium ne traduit pas avec « " + mode + " » (paquet de langues absent ?) : " +
                                 sans_blancs(r.stderr_text.empty() ? r.stdout_text : r.stderr_text));
    }
    return r.stdout_text;
}

}  // namespace

std::vector<std::string> modes_apertium(const std::string& source, const std::string& cible) {
    if (source == "fr" && cible == "en") return {"fr-es", "spa-eng"};
    if (source == "en" && cible == "fr") return {"eng-spa", "es-fr"};
    return {};
}

TraducteurApertium::TraducteurApertium(const std::string& source, const std::string& cible, std::string programme)
    : modes_(modes_apertium(source, cible)), programme_(std::move(programme)) {
    if (modes_.empty())
        throw std::runtime_error("Apertium ne traduit pas de « " + source + " » vers « " + cible + " ».");
}

std::vector<std::string> TraducteurApertium::traduire(const std::vector<std::string>& textes) {
    if (textes.empty()) return {};
    std::string entree;
    for (const std::string& texte : textes) entree += une_ligne(texte) + "\n";
    for (const std::string& mode : modes_) entree = passer(programme_, mode, entree);
    std::vector<std::string> traductions;
    std::istringstream flux(entree);
    std::string ligne;
    while (std::getline(flux, ligne)) traductions.push_back(sans_marques(ligne));
    // An empty text still takes a line and the last newline adds none, so a different count means
    // the pairing by position is lost.
    if (traductions.size() != textes.size()) {
        throw std::runtime_error("Apertium a rendu " + std::to_string(traductions.size()) + " lignes pour " +
                                 std::to_string(textes.size()) + " phrases.");
    }
    return traductions;
}

}  // namespace vireline::ostravel::traduction
