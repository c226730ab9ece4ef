#pragma once
// The two sequencers without time: by subject (generique, court_metrage) and by the labels of
// the type's sequences (soiree, concert, immobilier, sport, evenement, a forced conference).

#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets {

// Drone clips → "Drone"; others → the first subject of SUJETS at SEUIL_SUJET, else "À classer".
// Time plays no part: phone clips sent through a messaging service all carry the minute of
// the transfer.
Sequences classer_par_sujet(const std::vector<Clip>& clips);

// Drone clips → "Drone"; others → the type's sequence with the highest label sum in INDICES
// (first on a tie) when that sum reaches SEUIL_PAR_ETIQUETTES, else "À classer".
Sequences classer_generique(const std::vector<Clip>& clips, const TypeProjet& type);

}  // namespace vireline::ostravel::projets
