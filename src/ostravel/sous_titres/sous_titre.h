#pragma once
// One subtitle: what is shown, from when to when (seconds).

#include <string>

namespace vireline::ostravel::sous_titres {

struct SousTitre {
    double debut_s = 0.0;
    double fin_s = 0.0;
    std::string texte;  // one line, or two separated by a line feed

    bool operator==(const SousTitre&) const = default;
};

}  // namespace vireline::ostravel::sous_titres
