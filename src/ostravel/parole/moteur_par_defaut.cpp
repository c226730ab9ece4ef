#include "ostravel/parole/moteur_par_defaut.h"

#include "ostravel/parole/modeles_parole.h"
#include "ostravel/parole/moteur_whisper.h"

namespace vireline::ostravel::parole {

std::unique_ptr<MoteurParole> creer_moteur_parole(const fondation::Environnement& env) {
    const SourceParole source = source_parole(env);
    const auto modele = assurer_modele_reconnaissance(source);
    const auto voix = assurer_modele(modele_voix(), source);
    return std::make_unique<MoteurWhisper>(modele, voix);
}

}  // namespace vireline::ostravel::parole
