#pragma once
// Grouping embeddings into persons: average-linkage agglomerative clustering on cosine
// similarity, stopped at a threshold, with the nearest-neighbour chain (n² time, one n × n matrix).

#include <vector>

#include "ostravel/visages/constantes.h"
#include "ostravel/visages/empreinte.h"

namespace vireline::ostravel::visages {

// One person number per embedding, in input order; persons are numbered from 0 in the order
// of their first embedding.
std::vector<int> regrouper(const std::vector<Empreinte>& empreintes, double seuil = MEME);

}  // namespace vireline::ostravel::visages
