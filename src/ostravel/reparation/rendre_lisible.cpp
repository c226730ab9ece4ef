/*
 * Re-encodes a rebuilt recording to ProRes with a frame count fixed beforehand, and accepts the
 * result only once a second decode has counted the same number. The same probe serves both ends:
 * on the source it gives the rate, the default count and the damage figure, on the output it gives
 * the proof. The encode goes to a temporary path that is placed under the final name last, so a
 * failed encode or a wrong count never reaches that name.
 */
#include "ostravel/reparation/rendre_lisible.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/fondation/capacites_ffmpeg.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/reparation/placement.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

struct Sonde {
    std::string cadence;  // "25/1"
    std::int64_t images_index = 0;
    std::int64_t images_decodees = 0;
};

// Anything but plain digits gives 0, such as the "N/A" ffprobe prints for an unknown count, and so
// does a number too large for 64 bits. An empty field is 0 as well.
std::int64_t entier_ou_zero(const std::string& s) {
    std::int64_t v = 0;
    for (unsigned char c : s) {
        if (!std::isdigit(c)) return 0;
        if (v > (INT64_MAX - (c - '0')) / 10) return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// -count_frames decodes the whole stream, so a probe takes time in proportion to the recording.
// ffprobe prints the fields in its own order, not the requested one: "25/1,250,248" is the rate,
// the index's count, then the frames really decoded.
Sonde sonder(const fs::path& fichier) {
    fondation::RunResult r = fondation::run(
        {fondation::find_tool("ffprobe"), "-v", "quiet", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=nb_read_frames,nb_frames,r_frame_rate", "-of", "csv=p=0", fichier.string()});
    std::string ligne = r.stdout_text.substr(0, r.stdout_text.find('\n'));
    while (!ligne.empty() && std::isspace(static_cast<unsigned char>(ligne.back()))) ligne.pop_back();
    std::vector<std::string> champs;
    std::size_t debut = 0;
    for (;;) {
        const std::size_t virgule = ligne.find(',', debut);
        champs.push_back(ligne.substr(debut, virgule == std::string::npos ? std::string::npos : virgule - debut));
        if (virgule == std::string::npos) break;
        debut = virgule + 1;
    }
    // A probe that printed nothing leaves a single empty field; padding to three keeps the reads
    // below in range and turns the absent counts into 0.
    champs.resize(std::max<std::size_t>(champs.size(), 3));
    return Sonde{champs[0], entier_ou_zero(champs[1]), entier_ou_zero(champs[2])};
}

}  // namespace

Lisible rendre_lisible(const fs::path& repare, const fs::path& sortie, std::optional<std::int64_t> images_attendues) {
    const Sonde index = sonder(repare);
    const std::int64_t n = images_attendues.value_or(index.images_index);
    if (n <= 0) throw std::runtime_error(repare.filename().string() + " : aucune image à réencoder");
    // Declared before the encode so that each throw below leaves the temporary to its guard. In
    // the command, tpad can add 120 copies of the last picture and -frames:v cuts at n: with n =
    // 250 and the last 5 pictures unreadable, 5 copies fill the end.
    TemporaireSurveille temporaire(temporaire_pour(sortie));
    // clang-format off
    fondation::RunResult r = fondation::run({fondation::find_tool("ffmpeg"), "-v", "quiet", "-y", "-fflags", "+discardcorrupt", "-err_detect",
                       "ignore_err", "-i", repare.string(), "-map", "0:v:0", "-map", "0:a?", "-fps_mode", "cfr", "-r",
                       index.cadence, "-vf", "tpad=stop_mode=clone:stop=120", "-frames:v", std::to_string(n), "-c:v",
                       "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le", "-color_primaries", "bt709",
                       "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "pcm_s24le", "-f", "mov",
                       temporaire.chemin().string()});
    // clang-format on
    if (r.returncode != 0)
        throw std::runtime_error("ffmpeg n'a pas pu réencoder " + repare.filename().string() + " (code " +
                                 std::to_string(r.returncode) + ")");
    // ffmpeg can return 0 after writing fewer frames than asked, for instance when the padding ran
    // out, so the output itself is decoded and counted.
    const Sonde sortie_lue = sonder(temporaire.chemin());
    if (sortie_lue.images_decodees != n)
        throw std::runtime_error(sortie.filename().string() + " : " + std::to_string(sortie_lue.images_decodees) +
                                 " images lisibles sur " + std::to_string(n));
    // garder comes after the placement: if placing throws, the guard still has charge of the
    // temporary.
    placer_sans_ecraser(temporaire.chemin(), sortie);
    temporaire.garder();
    // Measured on the source, not on the output: 250 frames in the index and 248 decoded give 2.
    // Without an index count there is nothing to compare with, and the result is 0.
    const std::int64_t abimees =
        index.images_index > 0 ? std::max<std::int64_t>(0, index.images_index - index.images_decodees) : 0;
    return Lisible{n, abimees, sortie};
}

void verifier_outils() {
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    // Called only for the exception it raises when ffprobe is missing.
    fondation::find_tool("ffprobe");
    if (!fondation::absents_de_ffmpeg(ffmpeg, fondation::ListeFfmpeg::Encodeurs, {"prores_ks"}).empty())
        throw std::runtime_error("ffmpeg n'a pas l'encodeur ProRes (prores_ks) qui rend les réparations lisibles");
    if (!fondation::absents_de_ffmpeg(ffmpeg, fondation::ListeFfmpeg::Filtres, {"tpad"}).empty())
        throw std::runtime_error("ffmpeg n'a pas le filtre tpad qui complète les réparations");
}

}  // namespace vireline::ostravel::reparation
