#pragma once
// The entry point of the sequencing: the shoot type (forced or detected) and, for every clip,
// its sequence and whether it goes to the B-roll sub-folder.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/clip.h"

namespace vireline::ostravel::apprentissage {
struct Modele;
}

namespace vireline::ostravel::projets {

struct Placement {
    std::string sequence;
    bool broll = false;
};

struct Rangement {
    const TypeProjet* type = nullptr;             // never null once returned
    std::map<std::string, Placement> placements;  // clip path → placement
};

// `type_force` is a key of CHOIX chosen by the user (an unknown key gives GENERIQUE); absent
// means detection. `modele` replaces the packaged wedding model when given. A wedding whose
// packaged model cannot be read raises (the model error's message).
Rangement ranger(const std::vector<Clip>& clips, const std::optional<std::string>& type_force = std::nullopt,
                 const apprentissage::Modele* modele = nullptr);

}  // namespace vireline::ostravel::projets
