#pragma once
// The module `mp4atomes`: reading and rewriting the atoms (boxes) of QuickTime MOV / ISO MP4
// files, just far enough to rebuild the index of an interrupted camera recording. Atom walking
// (atomes.h), the healthy file's tracks (pistes.h) and the moov tree (arbre_atomes.h) are its
// parts; this header adds the writer of the pro-camera repair: a new file made of the damaged
// file's media data followed by a complete `moov`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/reparation/arbre_atomes.h"
#include "ostravel/reparation/atomes.h"
#include "ostravel/reparation/pistes.h"

namespace vireline::ostravel::reparation {

// Where one piece of media lies in the damaged file.
struct Morceau {
    std::uint64_t position = 0;
    std::uint64_t taille = 0;
};

// Numbers (from 1) of the frames that can start decoding (IDR slice or sequence parameter set
// among their first NAL units); {1} when none qualifies.
std::vector<std::uint32_t> images_cles(const std::filesystem::path& abime, const std::vector<Morceau>& images);

// What the writers put around the copied media data.
struct IndexReconstruit {
    std::string ftyp;
    std::string moov;
    std::uint64_t debut = 0;         // first byte of media data in the damaged file
    std::uint64_t octets_media = 0;  // bytes copied from there
};

// The healthy file's ftyp, or a plain QuickTime one.
std::string ftyp_de(std::string_view saines);

// The rebuilt index alone (every frame's key-frame test included), nothing written.
IndexReconstruit construire_index(const std::filesystem::path& abime, std::string_view saines,
                                  const std::vector<Morceau>& images,
                                  const std::vector<std::vector<Morceau>>& blocs_son);

// Writes ftyp, a 64-bit mdat holding the damaged file's bytes [debut, debut + octets_media),
// then the moov, into `sortie` (a new file). Raises std::runtime_error (I/O).
void ecrire_fichier_reconstruit(const std::filesystem::path& abime, const std::filesystem::path& sortie,
                                const IndexReconstruit& index);

// Writes `sortie`: the healthy file's ftyp, an mdat holding the damaged file's media data, then a
// moov rebuilt from the healthy one for these frames and sound blocks (one sequence per sound
// track of the healthy file, in track order; a track whose blocks hold no sample is left out, as
// are tracks other than the first H.264 one and the sound). Written under a temporary name beside
// `sortie` and placed there only when complete and when no file has that name. Raises
// AtomesInvalides or std::runtime_error (I/O, name taken).
void ecrire_mov(const std::filesystem::path& abime, const std::filesystem::path& sortie, std::string_view saines,
                const std::vector<Morceau>& images, const std::vector<std::vector<Morceau>>& blocs_son);

}  // namespace vireline::ostravel::reparation
