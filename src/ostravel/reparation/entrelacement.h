#pragma once
// How a camera interleaves its tracks, learnt from the healthy file's chunk table: the chunks of
// all tracks in file order tell which track follows which and how many samples a chunk holds.
// The walk of the damaged data (parcours.h) follows it and checks every step with the tracks'
// sample parsers, so that a wrong guess stops the walk instead of being written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/echantillons_meta.h"
#include "ostravel/reparation/pistes.h"
#include "ostravel/reparation/trames_aac.h"
#include "ostravel/reparation/unites_nal.h"

namespace vireline::ostravel::reparation {

struct Entrelacement {
    std::size_t premiere = 0;                         // track of the first chunk
    std::vector<std::vector<std::size_t>> suivantes;  // per track: tracks whose chunk may follow
    std::vector<std::uint32_t> par_morceau_min;       // per track, its last chunk aside
    std::vector<std::uint32_t> par_morceau_max;       // twice the healthy file's, plus one, where it varies
    std::vector<std::uint64_t> octets_morceau_max;    // per track: bytes of its largest chunk
};

Entrelacement entrelacement(const std::vector<TablesPiste>& pistes);

// The sample parser of one track, chosen by what the healthy file holds.
class AnalyseurPiste {
public:
    enum class Forme { video, aac, gpmf, mebx, fixe };

    // Nothing when the track's samples cannot be delimited; `raison` then says why.
    static std::unique_ptr<AnalyseurPiste> pour(const TablesPiste& piste, const fondation::FichierBrut& saine,
                                                std::string& raison);

    // `suivant`: where another track's sample may start (used by parsers that need it).
    Echantillon lire(LecteurFenetre& lecteur, std::uint64_t position, std::size_t rang,
                     const DebutSuivant* suivant = nullptr);
    // Cheaper than `lire` where it can be: whether a sample starts here (or the data ends in it).
    bool commence(LecteurFenetre& lecteur, std::uint64_t position, std::size_t rang);

    Forme forme() const { return forme_; }
    // How much a sample accepted here proves: 3 for parsers that check a structure over the
    // whole sample, 2 for a decode or a signature, 1 for a size alone.
    int force() const;

private:
    Forme forme_ = Forme::fixe;
    FormatNal nal_;
    std::unique_ptr<DecodeurAac> aac_;
    FormatGpmf gpmf_;
    FormatMebx mebx_;
    FormatFixe fixe_;
};

}  // namespace vireline::ostravel::reparation
