#pragma once
// Reading and rewriting the atoms (boxes) of QuickTime MOV / ISO MP4 files, just far enough to
// rebuild the index of an interrupted camera recording: walk the atoms, read the track
// descriptions of a healthy file of the same camera, and write a new file made of the damaged
// file's media data followed by a complete `moov`.
//
// Every size and count read from a file is checked against the bytes really there: a malformed
// file raises `AtomesInvalides`, never reads out of bounds nor allocates from a count it has not
// checked. All integers of the format are big-endian.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::mp4atomes {

// Atoms the files do not describe consistently. The text is meant for the user.
class AtomesInvalides : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Piece size for copying media data (and for the frame search of the repair).
inline constexpr std::uint64_t TAMPON = 8'388'608;

// Atoms whose payload is itself a sequence of atoms.
bool est_conteneur(std::string_view nom);

struct Atome {
    std::string nom;
    std::uint64_t offset = 0;  // first byte of the header
    std::uint64_t taille = 0;  // header included; may run past the walked range (cut-off file)
    std::uint64_t entete = 8;  // 8, or 16 with a 64-bit size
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

// One track of a healthy file.
struct Piste {
    std::string sorte;  // media handler subtype: "vide", "soun", "tmcd", ...
    std::string codec;  // data format of the first sample description: "avc1", ...
    std::uint32_t par_morceau = 1;         // samples per chunk of the first stsc entry
    std::uint32_t taille_echantillon = 0;  // common sample size, 0 when sizes vary
    std::uint32_t echelle = 1;             // media time scale
    std::uint32_t duree_echantillon = 1;   // duration of the first stts entry
};

Piste piste(std::string_view data, std::uint64_t offset, std::uint64_t taille, std::uint64_t entete);
// One Piste per trak of the top-level moov, in file order. Raises AtomesInvalides without moov.
std::vector<Piste> pistes(std::string_view saines);
// Frames per second of the first "avc1" track, 25.0 without one.
double cadence(std::string_view saines);
// Sample sizes of the first "avc1" track's stsz, or empty.
std::vector<std::uint32_t> tailles_images(std::string_view data);

// First byte of media data of a file: end of the header of the first top-level "mdat" found in
// its first 65,536 bytes, or 0 (a raw interrupted recording).
std::uint64_t debut_donnees(const std::filesystem::path& fichier);

// Where one piece of media lies in the damaged file.
struct Morceau {
    std::uint64_t position = 0;
    std::uint64_t taille = 0;
};

// Numbers (from 1) of the frames that can start decoding (IDR slice or sequence parameter set
// among their first NAL units); {1} when none qualifies.
std::vector<std::uint32_t> images_cles(const std::filesystem::path& abime, const std::vector<Morceau>& images);

// What `ecrire_mov` writes around the copied media data.
struct IndexReconstruit {
    std::string ftyp;
    std::string moov;
    std::uint64_t debut = 0;         // first byte of media data in the damaged file
    std::uint64_t octets_media = 0;  // bytes copied from there
};

// The rebuilt index alone (every frame's key-frame test included), nothing written.
IndexReconstruit construire_index(const std::filesystem::path& abime, std::string_view saines,
                                  const std::vector<Morceau>& images,
                                  const std::vector<std::vector<Morceau>>& blocs_son);

// Writes `sortie`: the healthy file's ftyp, an mdat holding the damaged file's media data, then a
// moov rebuilt from the healthy one for these frames and sound blocks (one sequence per sound
// track of the healthy file, in track order; a track whose blocks hold no sample is left out, as
// are tracks other than the first H.264 one and the sound). Written under a temporary name beside `sortie`
// and renamed when complete. Raises AtomesInvalides or std::runtime_error (I/O).
void ecrire_mov(const std::filesystem::path& abime, const std::filesystem::path& sortie, std::string_view saines,
                const std::vector<Morceau>& images, const std::vector<std::vector<Morceau>>& blocs_son);

namespace detail {
// The payload of a movie, media or track header (`nom` "mvhd", "mdhd" or "tkhd") with its
// duration set: 32 bits capped at 4,294,967,295 in version 0, 64 bits in version 1; rounded to
// the nearest integer, halves to even.
std::string avec_duree(std::string_view nom, std::string payload, double duree);
}  // namespace detail

}  // namespace vireline::ostravel::mp4atomes
