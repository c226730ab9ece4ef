#pragma once
// Scene labels from the COCO objects a detector sees: each class maps onto the scene-label
// identifiers the sorting rules compare against (see docs/visages.md for the table and why),
// and the persons give "people", "adult" and "crowd".

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostravel/vision/lecteur.h"
#include "ostravel/vision/objets_yolox.h"

namespace vireline::ostravel::vision {

inline constexpr int PERSONNES_FOULE = 6;  // persons (confidence ≥ 0.5) that make a crowd
inline constexpr double CONFIANCE_FOULE = 0.5;

// The 80 class names in the detector's order (darknet spellings).
const std::vector<std::string>& noms_coco();

// Labels of one COCO class; empty for classes that say nothing about the scene.
const std::vector<std::string>& etiquettes_de_classe(int classe);

// Every label a frame can get from this table: those of the classes and of the persons.
const std::set<std::string>& etiquettes_possibles();

// One frame's labels: each label at the highest confidence of the objects giving it.
std::vector<Etiquette> etiquettes_scene(const std::vector<Objet>& objets);

}  // namespace vireline::ostravel::vision
