// Repair of a generated interrupted recording of at least 1 GiB against a plain read of the same
// file (`cat FILE > /dev/null`), both with the file in the page cache, in the same run.
// Prints the speed of the frame search and of the index rebuild as a fraction of the read speed.
//
//   bench_reparation_vs_lecture [GiB]     (default 1; the files go to a temporary folder)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/fondation/octets_be.h"
#include "ostravel/reparation/mp4atomes.h"
#include "ostravel/reparation/reparer_mov.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;
using namespace vireline::ostravel::reparation;
using Horloge = std::chrono::steady_clock;

// POSIX leaves this declaration to the program; it hands the current environment to the spawned
// `cat`.
extern char** environ;

namespace {

double secondes_depuis(Horloge::time_point t0) { return std::chrono::duration<double>(Horloge::now() - t0).count(); }

// `cat FILE > /dev/null`, started without a shell; returns its wall time.
double cat_vers_null(const fs::path& fichier) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is redirected in the child only, so this program's own output still reaches the
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Named, non-const strings because `posix_spawn` takes `char*` arguments; they must outlive
    // the call.
    std::string cat = "/bin/cat", chemin = fichier.string();
    char* argv[] = {cat.data(), chemin.data(), nullptr};
    const auto t0 = Horloge::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) throw std::runtime_error("cat");
    int statut = 0;
    // The clock is read only once the child has ended, so the time covers process start and the
    // whole read.
    waitpid(pid, &statut, 0);
    const double t = secondes_depuis(t0);
    posix_spawn_file_actions_destroy(&actions);
    return t;
}

// Access units of an Annex B stream, rewritten with 4-byte lengths, delimiter first.
std::vector<std::string> unites_acces(const std::string& annexe_b) {
    // Works in two passes: first the bounds of each NAL unit are found between start codes, then
    // the units are grouped into pictures, a new one opening at each delimiter.
    std::vector<std::pair<std::size_t, std::size_t>> nal;  // payload start, end
    std::size_t i = 0, debut = std::string::npos;
    while (i + 3 <= annexe_b.size()) {
        // Only the three-byte start code is looked for. The four-byte form 00 00 00 01 matches
        // from its second byte, and its leading zero is left at the tail of the previous unit.
        if (annexe_b[i] == 0 && annexe_b[i + 1] == 0 && annexe_b[i + 2] == 1) {
            if (debut != std::string::npos) {
                // Cuts the zeros that belong to the next start code. In 00 00 00 01 09 F0 00 00 00
                // 01 67 the first payload starts at 4, the second match is at 7, and `fin` drops
                // from 7 to 6, leaving 09 F0.
                std::size_t fin = i;
                while (fin > debut && annexe_b[fin - 1] == 0) --fin;
                nal.emplace_back(debut, fin);
            }
            debut = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it, so it runs to the end of the stream.
    if (debut != std::string::npos) nal.emplace_back(debut, annexe_b.size());
    std::vector<std::string> unites;
    std::string courante, avant;  // units met before the first delimiter wait in `avant`
    for (auto [d, f] : nal) {
        const std::string u = annexe_b.substr(d, f - d);
        std::string l;
        // The length counts the payload alone, without its own four bytes: 09 F0 gets a length of
        // 2.
        fondation::ajouter_be32(l, static_cast<std::uint32_t>(u.size()));
        // The low five bits of the first byte are the H.264 unit type, and 9 is the access unit
        // delimiter; 0x67 gives 7, a sequence parameter set, and goes to one of the other
        // branches.
        if ((std::uint8_t(u[0]) & 0x1f) == 9) {
            if (!courante.empty()) unites.push_back(courante);
            courante = l + u + avant;  // parameter sets met before the delimiter follow it
            // Without this, the parameter sets waiting here would be added again at every later
            // delimiter.
            avant.clear();
        } else if (courante.empty()) {
            avant += l + u;
        } else {
            courante += l + u;
        }
    }
    // No delimiter follows the last picture, so it is stored here. A stream without delimiters
    // gives an empty list, which is why the reference is encoded with `aud=1`.
    if (!courante.empty()) unites.push_back(courante);
    return unites;
}

}  // namespace

int main(int argc, char** argv) {
    const double gio = argc > 1 ? std::stod(argv[1]) : 1.0;
    const fs::path dossier = fs::temp_directory_path() / ("vireline_bench_reparation_" + std::to_string(::getpid()));
    fs::create_directories(dossier);
    const fs::path reference = dossier / "P1000001.MOV";
    const fs::path abime = dossier / "P1000002.MDT";
    const fs::path index = dossier / "P1000002_repare_index.MOV";
    int code = 0;
    try {
        const std::string ffmpeg = fondation::find_tool("ffmpeg");
        std::printf("Préparation : encodage de la référence…\n");
        // clang-format off
        auto r = fondation::run({ffmpeg, "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
                      "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2", "-vf", "noise=alls=20:allf=t",
                      "-c:v", "libx264", "-preset", "ultrafast", "-crf", "8", "-bf", "0", "-x264-params", "aud=1",
                      "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-timecode", "01:00:00:00",
                      reference.string()});
        // clang-format on
        if (r.returncode != 0) throw std::runtime_error("ffmpeg : " + r.stderr_text);
        // Stream copy keeps the coded frames as they are; the filter turns length prefixes into
        // the start codes that `unites_acces` splits on.
        auto flux = fondation::run({ffmpeg, "-v", "error", "-i", reference.string(), "-map", "0:v", "-c", "copy",
                                    "-bsf:v", "h264_mp4toannexb", "-f", "h264", "-"});
        const std::vector<std::string> images_codees = unites_acces(flux.stdout_text);
        const std::string saines = reparation::index_reference(reference);
        // This layout serves twice: it shapes the packets written below, then guides the search
        // through them.
        const Disposition d = disposition(saines);
        std::printf("Référence : %zu images codées, %u par paquet, %u piste(s) son de %llu octets par paquet\n",
                    images_codees.size(), d.images_par_paquet, d.pistes_son,
                    static_cast<unsigned long long>(d.octets_son_par_paquet));

        // The damaged recording: packets of timecode, frames and sound until the size is reached.
        const std::uint64_t cible = static_cast<std::uint64_t>(gio * 1024 * 1024 * 1024);
        // One packet's worth of 16-bit sound, reused for every track and packet. The sine is
        // written low byte first: at i = 2 the sample is 159, stored as 9F 00. An odd last byte
        // would stay zero.
        std::string son(static_cast<std::size_t>(d.octets_son_par_paquet), '\0');
        for (std::size_t i = 0; i + 1 < son.size(); i += 2) {
            const auto v = static_cast<std::int16_t>(8000 * std::sin(i * 0.01));
            son[i] = char(v & 0xff);
            son[i + 1] = char(v >> 8);
        }
        {
            fondation::FichierBrut f = fondation::FichierBrut::creer(abime);
            std::string paquet;
            std::uint64_t ecrits = 0;
            std::size_t k = 0;
            // The size is tested between packets, so the file ends on a whole packet and may pass
            // the target by less than one.
            while (ecrits < cible) {
                paquet.assign(static_cast<std::size_t>(d.octets_repere), '\x01');
                // `k` runs on across packets and wraps round the reference's frames: with 50 of
                // them, k = 50 takes the first again.
                for (std::uint32_t i = 0; i < d.images_par_paquet; ++i)
                    paquet += images_codees[k++ % images_codees.size()];
                for (std::uint32_t p = 0; p < d.pistes_son; ++p) paquet += son;
                f.ecrire(paquet);
                ecrits += paquet.size();
            }
            // Closed before its size is taken and before `cat` and the search read it.
            f.fermer();
        }
        const double taille_mio = static_cast<double>(fs::file_size(abime)) / (1024.0 * 1024.0);

        cat_vers_null(abime);  // into the page cache
        double lecture = 1e9;
        // The fastest of three runs is kept, as other load on the machine can only lengthen a run.
        // The starting 1e9 is there to be replaced by the first time.
        for (int i = 0; i < 3; ++i) lecture = std::min(lecture, cat_vers_null(abime));

        double recherche = 1e9, reconstruction = 1e9, ecriture = 1e9;
        std::size_t n_images = 0;
        for (int i = 0; i < 3; ++i) {
            auto t0 = Horloge::now();
            auto trouvees = images(abime, d);
            // Integer division drops the frames of an incomplete last packet, so that `blocs_son`
            // gets whole packets: with 12 per packet, 125 frames become 120.
            trouvees.resize(trouvees.size() / d.images_par_paquet * d.images_par_paquet);
            const auto blocs = blocs_son(trouvees, d, fs::file_size(abime));
            recherche = std::min(recherche, secondes_depuis(t0));
            n_images = trouvees.size();
            t0 = Horloge::now();
            // The index is timed apart from the file: `ecrire_mov` below takes the same inputs
            // again, and its time includes copying the data.
            const auto moov = construire_index(abime, saines, trouvees, blocs);
            reconstruction = std::min(reconstruction, secondes_depuis(t0));
            t0 = Horloge::now();
            ecrire_mov(abime, index, saines, trouvees, blocs);
            ecriture = std::min(ecriture, secondes_depuis(t0));
            // Removed in each round so that the next one writes a new file and only one copy takes
            // up disk space.
            fs::remove(index);
        }
        const double v_lecture = taille_mio / lecture;
        const double v_recherche = taille_mio / recherche;
        // The two steps follow each other, so their times add up: 1024 Mio in 0.5 s + 0.1 s gives
        // about 1707 Mio/s. Each is its own minimum, possibly from different rounds.
        const double v_tout = taille_mio / (recherche + reconstruction);
        std::printf("Fichier : %.0f Mio, %zu images\n", taille_mio, n_images);
        std::printf("cat > /dev/null             : %7.3f s  %8.0f Mio/s\n", lecture, v_lecture);
        std::printf("recherche des images        : %7.3f s  %8.0f Mio/s  rapport %.2f\n", recherche, v_recherche,
                    v_recherche / v_lecture);
        std::printf("reconstruction de l'index   : %7.3f s\n", reconstruction);
        std::printf("recherche + index           : %7.3f s  %8.0f Mio/s  rapport %.2f (objectif >= 0,50)\n",
                    recherche + reconstruction, v_tout, v_tout / v_lecture);
        // Read time over write time: 0.25 means that writing took four times as long as reading.
        std::printf("fichier index écrit (copie des données comprise) : %7.3f s, rapport à la lecture %.2f\n", ecriture,
                    lecture / ecriture);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Échec : %s\n", e.what());
        code = 1;
    }
    // Reached after a caught failure too, so the large files go in both cases; an error in the
    // removal leaves the exit code unchanged.
    std::error_code ec;
    fs::remove_all(dossier, ec);
    return code;
}
