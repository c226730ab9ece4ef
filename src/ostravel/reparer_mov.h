#pragma once
// Rebuilding camera recordings interrupted before their end (".mdt" / ".mvd": frames and sound
// written, index never written). Frames are found by the H.264 access unit delimiter that opens
// each of them; the packet layout and the track descriptions are copied from a healthy MOV of
// the same camera; the rebuilt file is then re-encoded to ProRes so that damaged frames become
// copies of the previous one. The damaged file is never modified nor moved.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/mp4atomes.h"

namespace vireline::ostravel::reparer_mov {

// A file that cannot be rebuilt; the text is the reason shown to the user.
class ReparationImpossible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 4-byte length 2, then the NAL header of an access unit delimiter (type 9).
inline constexpr std::string_view MARQUEUR_IMAGE{"\x00\x00\x00\x02\x09", 5};
// Bytes from a marker's first byte that must be at hand to judge it.
inline constexpr std::size_t LOOKAHEAD = 11;
// Bytes of the reference read for its index.
inline constexpr std::uint64_t OCTETS_REFERENCE = 67'108'864;
// More frames than any camera file holds (over a week at 25 fps): a file claiming more is forged,
// and its frame table would not fit in memory.
inline constexpr std::size_t IMAGES_MAX = 16'777'216;

// NAL types accepted right after a delimiter: slice, IDR slice, SEI, SPS, PPS.
bool type_nal_accepte(int type);
// Extensions (lower case) of interrupted recordings: ".mdt", ".mvd".
bool extension_coupee(const std::filesystem::path& chemin);

// How the camera lays out one packet: a timecode block, N frames, one sound block per sound track.
struct Disposition {
    std::uint32_t images_par_paquet = 1;
    std::uint32_t pistes_son = 0;
    std::uint64_t octets_son_par_paquet = 0;
    std::uint64_t octets_repere = 0;
};

using mp4atomes::Morceau;

// Layout read from the healthy file's tracks. ReparationImpossible without an H.264 track.
Disposition disposition(std::string_view saines);
// Delimiter test for a marker at `i` of `tampon` (LOOKAHEAD bytes must be there).
bool vraie_image(std::string_view tampon, std::size_t i);
// (position, size) of every frame of the damaged file. ReparationImpossible when none is found.
std::vector<Morceau> images(const std::filesystem::path& abime, const Disposition& d);
// One sequence of (position, byte count) per sound track, packet after packet.
std::vector<std::vector<Morceau>> blocs_son(const std::vector<Morceau>& images, const Disposition& d,
                                            std::uint64_t taille_fichier);

struct Resultat {
    std::int64_t images = 0;   // frames kept
    double secondes = 0;       // frames kept / frames per second of the reference
    std::int64_t abimees = 0;  // damaged frames replaced by the previous one
    int pistes_son = 0;        // sound tracks that received sound
    std::filesystem::path sortie;
};

struct Lisible {
    std::int64_t images = 0;
    std::int64_t abimees = 0;
    std::filesystem::path sortie;
};

// "{stem}_repare.mov" beside the damaged file.
std::filesystem::path sortie_par_defaut(const std::filesystem::path& abime);

// Rebuilds one recording. Refuses (ReparationImpossible) when `sortie` already exists: a
// previous repair is never overwritten. Other failures raise std::runtime_error.
Resultat reparer(const std::filesystem::path& abime, const std::filesystem::path& reference,
                 std::optional<std::filesystem::path> sortie = std::nullopt);

// Re-encodes `repare` to ProRes 422 HQ 10-bit into `sortie` (written under a hidden temporary
// name, renamed when complete), unreadable frames replaced by the previous one, exactly
// `images_attendues` frames (the index's count when not given), the same rate and all the sound.
Lisible rendre_lisible(const std::filesystem::path& repare, const std::filesystem::path& sortie,
                       std::optional<std::int64_t> images_attendues = std::nullopt);

// Interrupted recordings under `racine` (any depth) not yet repaired, in path order.
std::vector<std::filesystem::path> a_reparer(const std::filesystem::path& racine);
// The healthy MOV of the same camera to copy from: the damaged file's own folder first, then
// the whole chosen folder; never a rebuilt file nor a proxy.
std::optional<std::filesystem::path> reference_pour(const std::filesystem::path& abime,
                                                    const std::filesystem::path& racine);

struct ResultatFichier {
    std::filesystem::path fichier;
    bool ok = false;
    std::optional<Resultat> resultat;  // when ok
    std::string raison;                // when not ok
};

// The record as the page reads it: fichier, ok, then images, secondes, abimees, pistes_son,
// sortie, or raison.
nlohmann::json en_json(const ResultatFichier& r);

// (k, n, file name), called before each file, k from 0.
using ProgressionReparation = std::function<void(std::size_t, std::size_t, const std::string&)>;

// Repairs every recording of `a_reparer(racine)`, one after another; a failure of one file is
// recorded as its `raison` and the others are still treated. With `reference`, that file is used
// for every recording in place of `reference_pour`.
std::vector<ResultatFichier> reparer_dossier(const std::filesystem::path& racine,
                                             const ProgressionReparation& progression = {},
                                             const std::optional<std::filesystem::path>& reference = std::nullopt);

// Raises (French text) when the repair cannot work here: ffmpeg or ffprobe missing, or an ffmpeg
// without the ProRes encoder or the tpad filter the re-encode needs.
void verifier_outils();

}  // namespace vireline::ostravel::reparer_mov
