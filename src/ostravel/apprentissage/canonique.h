#pragma once
// Turning the folder names of weddings sorted by hand into model classes (training labels).

#include <optional>
#include <string>

namespace vireline::ostravel::apprentissage {

// The folder name in composed form (NFC), upper-cased and trimmed.
std::string normaliser_nom(const std::string& nom);

// The class a hand-made folder name stands for, or nothing when it is not a sequence (a rush
// or camera folder, speeches in church, a mix such as "Discours + Soirée"). Preparations are
// merged: old sortings seldom say who is getting ready.
std::optional<std::string> canonique(const std::string& nom_dossier);

}  // namespace vireline::ostravel::apprentissage
