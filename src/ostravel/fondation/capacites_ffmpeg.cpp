/*
 * Asks ffmpeg for its list of filters or encoders and reports which of the wanted names are not in
 * it.
 */
#include "ostravel/fondation/capacites_ffmpeg.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::ostravel::fondation {

std::set<std::string> noms_de_liste_ffmpeg(std::string_view sortie) {
    std::set<std::string> noms;
    std::istringstream lignes{std::string(sortie)};
    for (std::string ligne; std::getline(lignes, ligne);) {
        std::istringstream mots(ligne);
        std::string drapeaux, nom;
        // A line with fewer than two words, such as the title "Filters:", fails the extraction and
        // adds nothing. Names are whole words, so "scale2ref" does not count as "scale".
        if (mots >> drapeaux >> nom && nom != "=") noms.insert(nom);
    }
    return noms;
}

std::vector<std::string> absents_de_ffmpeg(const std::string& ffmpeg, ListeFfmpeg liste,
                                           const std::vector<std::string>& noms) {
    RunOptions options;
    options.timeout = std::chrono::seconds(30);
    const bool filtres = liste == ListeFfmpeg::Filtres;
    const RunResult r = run({ffmpeg, "-hide_banner", filtres ? "-filters" : "-encoders"}, options);
    // A failed listing is raised rather than parsed, since empty or partial text could make
    // present names look absent.
    if (r.returncode != 0) {
        throw std::runtime_error(std::string("ffmpeg ne donne pas la liste de ses ") +
                                 (filtres ? "filtres." : "encodeurs."));
    }
    const std::set<std::string> presents = noms_de_liste_ffmpeg(r.stdout_text);
    std::vector<std::string> absents;
    for (const std::string& nom : noms) {
        if (!presents.count(nom)) absents.push_back(nom);
    }
    return absents;
}

}  // namespace vireline::ostravel::fondation
