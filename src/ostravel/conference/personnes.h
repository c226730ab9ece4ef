#pragma once
// The persons of a conference: every shot measured (four at a time, from the cache when it
// can), the clear faces grouped into persons, and a card for each person seen in at least
// MIN_PLANS shots, for the user to name; cards can be merged.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/conference/mesure.h"

namespace vireline::ostravel::conference {

struct Carte {
    int id = 0;                                // 0 for the person seen in the most shots
    std::vector<std::pair<int, int>> membres;  // (shot index, embedding number) of every face
    int plans = 0;                             // distinct shots
    std::string vignette;                      // PNG data URL of one face
};

struct EtatConference {
    std::vector<MesurePlan> plans;  // in shooting order
    std::vector<Carte> personnes;
};

struct PlanAAnalyser {
    std::string chemin;
    std::optional<double> date;  // seconds since the epoch
};

// (done, total, file name) after each shot, in order.
using ProgressionConference = std::function<void(int fait, int total, const std::string& nom)>;

// Shots ordered by (date, 0 when absent; then file name), measured, grouped into cards.
EtatConference analyser(std::vector<PlanAAnalyser> plans, const ProgressionConference& progression = {});

// The cards of measured shots (what analyser does after measuring).
std::vector<Carte> cartes(const std::vector<MesurePlan>& plans);

// The cards `ids` become one person, the first keeping its place; fewer than two ids, or a
// first id naming no card: nothing changes.
EtatConference fusionner(EtatConference etat, const std::vector<int>& ids);

// {"ok": true, "plans": shots analysed, "personnes": [{"id", "vignette", "plans"}]} for the page.
nlohmann::json cartes_pour_la_page(const EtatConference& etat);

}  // namespace vireline::ostravel::conference
