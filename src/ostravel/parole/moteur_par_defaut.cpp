#include "ostravel/parole/moteur_par_defaut.h"

#include <filesystem>
#include <optional>
#include <string>

#include "ostravel/parole/modeles_parole.h"
#include "ostravel/parole/moteur_whisper.h"

namespace vireline::ostravel::parole {

std::unique_ptr<MoteurParole> creer_moteur_parole(const fondation::Environnement& env) {
    const SourceParole source = source_parole(env);
    // Both models are asked for before any failure is said, so that an offline user learns at
    // once every file to copy.
    std::optional<std::filesystem::path> modele, voix;
    std::string absents;
    try {
        modele = assurer_modele_reconnaissance(source);
    } catch (const ModeleParoleAbsent& e) {
        absents = e.what();
    }
    try {
        voix = assurer_modele(modele_voix(), source);
    } catch (const ModeleParoleAbsent& e) {
        absents += (absents.empty() ? "" : "\n") + std::string(e.what());
    }
    if (!modele || !voix) throw ModeleParoleAbsent(absents);
    return std::make_unique<MoteurWhisper>(*modele, *voix);
}

}  // namespace vireline::ostravel::parole
