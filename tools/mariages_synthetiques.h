#pragma once
// Synthetic weddings drawn from written-down priors (docs/modele_mariage.md): which scene
// labels, person counts, lengths and slices of the day speak for which phase, with second
// cameras (sometimes with a clock eight days off), drones, stray clips and unsorted folders.
// They stand in for hand-sorted weddings until editors retrain on their own.

#include <filesystem>
#include <random>
#include <vector>

#include "entrainement.h"

namespace vireline::outils {

// One wedding sorted "by hand" below `racine` (folder names in the editors' own styles).
MariageTrie mariage_synthetique(std::mt19937& alea, const std::filesystem::path& racine);

// `nombre` weddings, racine_commune/"Mariage 001", …, drawn from one seed.
std::vector<MariageTrie> mariages_synthetiques(int nombre, unsigned graine,
                                               const std::filesystem::path& racine_commune);

}  // namespace vireline::outils
