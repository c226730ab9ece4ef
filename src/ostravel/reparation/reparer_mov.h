#pragma once
// The module `reparer_mov`: rebuilding camera recordings interrupted before their end (index
// never written). Two paths, chosen by what the healthy file of the same camera holds:
// - pro cameras (H.264 with PCM sound, ".mdt" / ".mvd"): frames found by their access unit
//   delimiters, packet layout copied from the healthy file, then a ProRes re-encode that
//   replaces damaged frames (recherche_images.h, rendre_lisible.h);
// - phones, action cameras, drones (AAC sound, HEVC, metadata tracks): every track rebuilt
//   sample by sample along the healthy file's interleaving, data kept bit for bit
//   (reparation_generale.h).
// The damaged file is never modified nor moved; a failed repair leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/reparation/fichiers_coupes.h"
#include "ostravel/reparation/recherche_images.h"
#include "ostravel/reparation/rendre_lisible.h"
#include "ostravel/reparation/reparation_generale.h"

namespace vireline::ostravel::reparation {

struct Resultat {
    std::int64_t images = 0;   // frames kept
    double secondes = 0;       // their duration
    std::int64_t abimees = 0;  // damaged frames replaced by the previous one
    int pistes_son = 0;        // sound tracks that received sound
    std::filesystem::path sortie;
    std::vector<PisteReparee> pistes;  // general path: every track of the healthy file
    std::vector<std::string> notes;    // general path: what was left out, and why
};

// Rebuilds one recording into `sortie` ("{stem}_repare.mov" beside it by default). Refuses
// (ReparationImpossible) when `sortie` already exists: a previous repair is never overwritten.
// Other failures raise std::runtime_error; none leaves a file behind.
Resultat reparer(const std::filesystem::path& abime, const std::filesystem::path& reference,
                 std::optional<std::filesystem::path> sortie = std::nullopt);

struct ResultatFichier {
    std::filesystem::path fichier;
    bool ok = false;
    std::optional<Resultat> resultat;  // when ok
    std::string raison;                // when not ok
};

// The record as the page reads it: fichier, ok, then images, secondes, abimees, pistes_son,
// sortie (and notes when there are some), or raison.
nlohmann::json en_json(const ResultatFichier& r);

// (k, n, file name), called before each file, k from 0.
using ProgressionReparation = std::function<void(std::size_t, std::size_t, const std::string&)>;

// Repairs every recording of `a_reparer(racine)`, one after another; a failure of one file is
// recorded as its `raison` and the others are still treated. With `reference`, that file is used
// for every recording in place of `reference_pour`.
std::vector<ResultatFichier> reparer_dossier(const std::filesystem::path& racine,
                                             const ProgressionReparation& progression = {},
                                             const std::optional<std::filesystem::path>& reference = std::nullopt);

}  // namespace vireline::ostravel::reparation
