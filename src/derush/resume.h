#pragma once
// The printed summary of an analysis: counts and minutes per category, thresholds, the spread
// of the scores and the ten best clips.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "derush/ligne.h"

namespace vireline::derush {

// Clips and seconds of one category of an analysis.
struct TotalCategorie {
    std::string categorie;
    std::size_t clips = 0;
    double secondes = 0.0;
};

// The categories that hold clips, in the bins' order.
std::vector<TotalCategorie> totaux_par_categorie(const std::vector<LigneAnalyse>& rows);
double secondes_totales(const std::vector<LigneAnalyse>& rows);

// The reasons of the clips rejected whatever their score, most frequent first, with their
// counts: "trop sombre (2), flou (1)"; empty when there is none.
std::string motifs_de_rejet(const std::vector<LigneAnalyse>& rows);

void summarize(const std::vector<LigneAnalyse>& rows, std::ostream& out);

}  // namespace vireline::derush
