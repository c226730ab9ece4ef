#pragma once
// Walking the atoms (boxes) of QuickTime MOV / ISO MP4 files. Every size read from a file is
// checked against the bytes really there: a malformed file raises `AtomesInvalides`, never reads
// out of bounds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/reparation/erreurs.h"

namespace vireline::ostravel::reparation {

// Piece size for copying media data (and for the frame search of the repair).
inline constexpr std::uint64_t TAMPON = 8'388'608;
// Containers nest a few levels in real files; a forged file could nest millions.
inline constexpr int PROFONDEUR_MAX = 32;

// Atoms whose payload is itself a sequence of atoms.
bool est_conteneur(std::string_view nom);

struct Atome {
    std::string nom;
    std::uint64_t offset = 0;  // first byte of the header
    std::uint64_t taille = 0;  // header included; may run past the walked range (cut-off file)
    std::uint64_t entete = 8;  // 8, or 16 with a 64-bit size

    std::uint64_t debut_charge() const { return offset + entete; }
    // Last byte (exclusive) that data ending at `borne` really holds.
    std::uint64_t fin(std::uint64_t borne) const {
        return taille > borne - std::min(borne, offset) ? borne : offset + taille;
    }
};

// The atoms one after another in [debut, fin) (fin defaults to the data's end). The walk goes on
// while 8 bytes remain and stops at an atom whose size is smaller than its own header. A size of
// 0 runs to `fin`. The last atom may claim more bytes than the range holds.
std::vector<Atome> atomes(std::string_view data, std::uint64_t debut = 0,
                          std::optional<std::uint64_t> fin = std::nullopt);

// The atom reached by following `noms` level by level (first of each name), or nothing.
std::optional<Atome> chemin(std::string_view data, const std::vector<std::string>& noms, std::uint64_t debut = 0,
                            std::optional<std::uint64_t> fin = std::nullopt);

// Every atom named `nom` at any depth, depth-first in file order, descending only into containers.
std::vector<Atome> tous(std::string_view data, std::string_view nom, std::uint64_t debut = 0,
                        std::optional<std::uint64_t> fin = std::nullopt);

// The first atom named `nom` among those of [debut, fin), or nothing.
std::optional<Atome> premier(std::string_view data, std::string_view nom, std::uint64_t debut, std::uint64_t fin);

// A 32-bit field at byte `k` of the atom counted as if its header were 8 bytes; nothing when the
// atom (as held in the data) is too short to have it.
std::optional<std::uint32_t> champ32(std::string_view data, const Atome& a, std::uint64_t k);

// The top-level moov of a healthy file, or nothing. Raises when it is cut before its end.
std::optional<Atome> moov_de(std::string_view saines);
// The trak atoms directly inside `moov`, in file order.
std::vector<Atome> traks_de(std::string_view saines, const Atome& moov);

// First byte of media data of a file: end of the header of the first top-level "mdat" found in
// its first 65,536 bytes, or 0 (a raw interrupted recording).
std::uint64_t debut_donnees(const std::filesystem::path& fichier);

// Largest index (moov) of a healthy file read whole.
inline constexpr std::uint64_t OCTETS_INDEX_MAX = 67'108'864;

// The healthy file's ftyp followed by its moov, wherever they lie among its top-level atoms
// (cameras and phones write the moov after the media data). Only the moov is read, never the
// media. Raises AtomesInvalides when the moov is cut or larger than OCTETS_INDEX_MAX; a file
// without moov gives its ftyp alone (the track reader then reports it).
std::string index_reference(const std::filesystem::path& fichier);

// Whether a file holds media data (a top-level mdat) but no whole index (moov): a phone or
// camera recording stopped before its end. Only the top-level atom headers are read.
bool enregistrement_sans_index(const std::filesystem::path& fichier);

// Where the media data of a file ends: the end its mdat claims, or the file's end when the file
// is shorter (cut off) or has no mdat header.
std::uint64_t fin_donnees(const std::filesystem::path& fichier);

}  // namespace vireline::ostravel::reparation
