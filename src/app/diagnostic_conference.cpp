/*
 * Reads the conference model, runs it once on a dummy row and sums up the outcome in two lines of
 * text. The check is offered as a named entry whose lambda looks up the model path when it is run,
 * not when the list is built.
 */
#include "app/diagnostic.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ostravel/conference/modele.h"

namespace vireline::app {

std::vector<std::string> verifier_modele_conference(const std::filesystem::path& fichier) {
    const auto modele = ostravel::conference::lire_modele(fichier);
    // n is the length of a measurement row as the model standardises it ("moyenne"); one row of
    // zeros proves the whole prediction runs.
    const std::size_t n = modele.moyenne.size();
    // One row goes in, so the first class is the one wanted; front() relies on predire returning
    // at least one.
    const auto classe = ostravel::conference::predire(modele, {std::vector<double>(n, 0.0)}).front();
    std::vector<std::string> lignes = {fmt::format("conférence : modèle livré, {} mesures, {}", n, classe)};
    std::string origine =
        fmt::format("conférence : lu dans {}, {} étiquettes de scène", fichier.string(), modele.etiquettes.size());
    // Training details are optional in the model, and their absence is stated rather than raised.
    if (const auto& p = modele.provenance) {
        origine +=
            fmt::format(", entraîné le {} sur {} plans de {} conférence{} ({})", p->date, p->plans,
                        p->conferences.size(), p->conferences.size() > 1 ? "s" : "", fmt::join(p->conferences, ", "));
    } else {
        origine += ", entraînement non indiqué dans le fichier";
    }
    lignes.push_back(std::move(origine));
    return lignes;
}

std::vector<VerificationToujours> verifications_toujours() {
    return {
        {"conférence", [] { return verifier_modele_conference(ostravel::conference::chemin_modele_conference()); }}};
}

}  // namespace vireline::app
