#pragma once
// Training the conference model on conferences sorted by hand: each conference is a folder
// with one sub-folder per passage on stage ("01 - Katia", "Katia + Ahmed"…) and the audience
// folders "Public assis", "Public debout" and "B-roll" (numbers in front are ignored). Every
// clip is measured as the application measures it (same cache), the faces are grouped into
// persons, and a person seen mostly in stage folders stands for a named speaker, as the user
// would name them on the cards.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/conference/modele.h"
#include "ostravel/conference/personnes.h"
#include "regression_logistique.h"

namespace vireline::outils {

struct ConferenceTriee {
    std::filesystem::path racine;
    ostravel::conference::EtatConference etat;  // shots in file-name order (cameras number them in order)
    std::vector<std::string> classes;           // "scene" or an audience folder, per shot
};

// The class of a clip from the folder directly below the root; "" for a clip at the root.
std::string classe_du_dossier(const std::filesystem::path& racine, const std::filesystem::path& clip);

// Measures every clip of a sorted conference below `racine` (progress on `journal`).
ConferenceTriee lire_conference_triee(const std::filesystem::path& racine, std::ostream& journal);

// The names a user would give: "speaker {id}" for the cards seen mostly in stage shots.
std::map<std::string, std::string> noms_d_entrainement(const ConferenceTriee& conference);

struct ExemplesConference {
    std::vector<std::vector<double>> lignes;  // NaN where missing
    std::vector<std::string> classes;
};
ExemplesConference exemples_conference(const ConferenceTriee& conference, const std::vector<std::string>& etiquettes);

// The `taille` labels seen in most shots (ties by name), in name order.
std::vector<std::string> vocabulaire_conference(const std::vector<ConferenceTriee>& conferences, std::size_t taille);

ostravel::conference::ModeleConference entrainer_conference(const std::vector<ConferenceTriee>& conferences,
                                                            std::size_t taille_vocabulaire,
                                                            const ReglagesRegression& reglages = {});

// Share of the shots of `conferences` the model puts in their class (model alone, no time rules).
double exactitude_conference(const ostravel::conference::ModeleConference& modele,
                             const std::vector<ConferenceTriee>& conferences);

// Shots counted by (true class, class the model gives), model alone, no time rules.
struct Confusion {
    std::vector<std::string> classes;      // the model's, in its order
    std::vector<std::vector<int>> compte;  // [true][given]
    int total() const;
    double exactitude() const;
    // Share of the shots of class `c` given that class; none when the class has no shot.
    std::optional<double> exactitude_de(std::size_t c) const;
};
Confusion confusion_conference(const ostravel::conference::ModeleConference& modele,
                               const std::vector<ConferenceTriee>& conferences);
// The table as the trainer prints it: one row per true class, its share, then the counts.
void ecrire_confusion(const Confusion& confusion, std::ostream& out);

// A measured conference as JSON, to evaluate a model again without measuring: each shot's
// measurement, its embeddings and its class (no thumbnails: they only show on the cards).
nlohmann::json conference_en_json(const ConferenceTriee& conference);
ConferenceTriee conference_de_json(const nlohmann::json& j);

// A sorted conference folder, or a conference written by conference_en_json (a .json file).
ConferenceTriee lire_conference(const std::filesystem::path& chemin, std::ostream& journal);

// Leave one conference out: each conference judged by a model trained on the others; the
// counts summed over the conferences.
Confusion validation_croisee(const std::vector<ConferenceTriee>& conferences, std::size_t taille_vocabulaire,
                             const ReglagesRegression& reglages, std::ostream& journal);

}  // namespace vireline::outils
