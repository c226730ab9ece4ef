#pragma once
// The walk of a damaged recording's media data, chunk after chunk, in the order the healthy file
// of the same camera interleaves its tracks. At each place the tracks that may come next are
// tried, the most demanding parser first; a chunk is taken only when its samples parse and what
// follows it starts a chunk that may follow it (or the data ends). When nothing fits, the walk
// stops there: what was recognised is kept, the rest is reported, nothing is guessed.
// A chunk of a track whose samples cannot be delimited is passed over: it ends where a chunk of
// a track that may follow it is proven (within twice the healthy file's largest chunk of it).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "ostravel/reparation/entrelacement.h"

namespace vireline::ostravel::reparation {

struct PisteRetrouvee {
    std::vector<std::uint64_t> morceaux;     // position of each chunk in the damaged file
    std::vector<std::uint32_t> par_morceau;  // samples in each chunk
    std::vector<std::uint32_t> tailles;      // of each sample
    std::vector<std::uint32_t> cles;         // numbers (from 1) of the key frames
    std::uint64_t morceaux_sautes = 0;       // chunks passed over (a track that cannot be delimited)
    std::uint64_t octets_sautes = 0;
};

struct Parcours {
    std::vector<PisteRetrouvee> pistes;  // in the healthy file's track order
    std::uint64_t debut = 0;             // first byte of media data
    std::uint64_t fin = 0;               // end of the media data
    std::uint64_t atteint = 0;           // end of the last chunk recognised
    bool coupe = false;                  // the walk ended inside a sample cut off by the data's end
};

// `analyseurs`: one per track of the healthy file, null for a track that cannot be delimited.
Parcours parcourir(const std::filesystem::path& abime, const Entrelacement& entrelacement,
                   std::vector<std::unique_ptr<AnalyseurPiste>>& analyseurs);

}  // namespace vireline::ostravel::reparation
