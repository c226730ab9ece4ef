#pragma once
// The persons of a timeline as the editor sees them: cards built from the faces of its shots,
// merged at the editor's word, and the markers that follow from the editor's choices. Nothing
// here talks to Resolve (see analyse.h).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/visages/empreinte.h"
#include "ostravel/visages/plan.h"

namespace vireline::ostravel::personnes {

inline constexpr const char* COULEUR_MARQUEUR = "Pink";    // a passage over the maximum
inline constexpr const char* COULEUR_RETIRER = "Red";      // a shot of a person to remove
inline constexpr const char* MARQUE = "vireline-visages";  // custom data of this tool's markers
inline constexpr int MAX_DEFAUT = 2;

struct Passage {
    std::string nom;  // the shot's clip name
    double t = 0;     // its start in seconds from the timeline's start, one decimal
};

struct Personne {
    int id = 0;
    std::vector<int> plans;     // shot indexes, ascending
    visages::Empreinte centre;  // mean of the person's embeddings, unit length
    std::string vignette;       // PNG data URL of the tallest face
    std::vector<Passage> passages;
    nlohmann::json choix;  // the remembered choice, or null
};

nlohmann::json en_json(const Personne& p);
// Raises std::runtime_error (nlohmann's) on a malformed record.
Personne personne_depuis_json(const nlohmann::json& j);

// What the window needs from one shot to place its faces.
struct PlanVu {
    std::string nom;
    double t_s = 0;  // start from the timeline's start
    std::vector<visages::VisagePlan> visages;
};

// Groups the faces of all the shots (in shot order) at `seuil`: one person per group, ordered
// by number of shots (most first) then first shot; ids from 0 in that order.
std::vector<Personne> personnes_des_plans(const std::vector<PlanVu>& plans, double seuil);

// The editor's choice for one person, as the page sends it (numbers may come as texts).
struct Choix {
    std::string role = "normal";  // "principal", "normal" or "retirer"
    int min = 0;
    int max = MAX_DEFAUT;  // 0: no limit
    std::string nom;       // display name; "Personne {id + 1}" when empty
};
Choix lire_choix(const nlohmann::json& j);
std::string nom_affiche(const Choix& c, int id);

// The cards with the ids `ids` made one: the first stays (its id and place), the others are
// absorbed. Unchanged when the first id is unknown or no other id is known.
std::vector<Personne> fusionner(std::vector<Personne> personnes, const nlohmann::json& ids);

struct Marque {
    int plan = 0;
    std::string couleur, titre, note;
};
struct Manque {
    std::string nom;
    int passages = 0;
    int minimum = 0;
};
struct Decisions {
    std::vector<Marque> marques;
    std::vector<Manque> manques;
};
// `choix`: an object keyed by the person's id as text.
Decisions decisions(const std::vector<Personne>& personnes, const nlohmann::json& choix);

// The choice of `choix` for person `id`, or null.
nlohmann::json choix_de(const nlohmann::json& choix, int id);

}  // namespace vireline::ostravel::personnes
