#pragma once
// Where each conference shot goes once the user has named the speaker cards: the folder of
// the speaker or speakers on stage ("K", "K + A"), or one of the audience folders. The model
// says stage or audience; the named faces say who is on stage; time rules smooth the passages.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/conference/modele.h"
#include "ostravel/conference/personnes.h"

namespace vireline::ostravel::conference {

using Groupe = std::set<std::string>;  // the speakers on stage in one shot
// Named speakers seen in a shot, in order of first meeting, with the instants they are seen at.
using Presence = std::vector<std::pair<std::string, std::set<double>>>;

// What the names say of one shot.
struct LectureNoms {
    Presence presence;
    bool graine = false;  // one speaker alone in view on most frames
};

// The names of the cards (id as text → name), trimmed and made safe; blank names dropped.
// Raises NomRefuse for a name that cannot be a folder name.
std::map<int, std::string> noms_des_cartes(const std::map<std::string, std::string>& noms);

// Reads the names in shot `i`: (shot, embedding) → name.
LectureNoms lire_noms(const MesurePlan& plan, int i, const std::map<std::pair<int, int>, std::string>& nommes);

// The speakers on stage in a shot from their presence.
Groupe sur_scene(const Presence& presence);

// One row of 2 × (13 + L) values per shot: the shot's own features then their mean over the
// VOISINS neighbours on each side (shot included). NaN marks a missing value.
std::vector<std::vector<double>> caracteristiques(const std::vector<MesurePlan>& plans,
                                                  const std::vector<LectureNoms>& noms,
                                                  const std::vector<std::string>& etiquettes);

// The time rules on the stage shots (in order), with their lengths when known.
std::vector<Groupe> lisser(std::vector<Groupe> groupes,
                           const std::optional<std::vector<double>>& durees = std::nullopt);

// Clip path → folder name without number. Reads the model file at each call.
std::map<std::string, std::string> classer(const EtatConference& etat, const std::map<std::string, std::string>& noms,
                                           const std::filesystem::path& modele = chemin_modele_conference());

// Folder name → "NN - name": stage folders in order of first appearance, then the audience
// folders that occur, in PUBLIC order.
std::map<std::string, std::string> numeroter(const std::map<std::string, std::string>& placement,
                                             const std::vector<std::string>& ordre);

bool est_public(const std::string& dossier);

}  // namespace vireline::ostravel::conference
