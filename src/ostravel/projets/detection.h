#pragma once
// Recognising the kind of shoot, the B-roll rule and the speaking sequence of a type.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::projets {

struct Detection {
    const TypeProjet* type;                // never null
    std::map<std::string, double> scores;  // type key → share of clips showing its signs
};

// The first detectable type with the highest share of clips showing one of its tell-tale
// labels at SEUIL_SIGNAL; GENERIQUE when that share is under SEUIL_TYPE or there is no clip.
Detection detecter_type(const std::vector<Clip>& clips);

// No person seen on any frame and no person label at SEUIL_HUMAIN_SCENE: the person detector
// misses close-ups, hands and backs, which the scene classifier often sees.
bool est_broll(const Clip& clip);

// Where a person talking to the camera at length goes for this type.
std::string sequence_de_parole(const TypeProjet& type);

}  // namespace vireline::ostravel::projets
