// General repair of a generated phone-like recording of about 1 GiB (H.264 at a phone's 4K
// bit rate, AAC sound, a timecode track; index removed) against a plain read of the same file
// (`cat FILE > /dev/null`), both with the file in the page cache, in the same run. Prints the
// speed of the search and index rebuild as a fraction of the read speed, and the peak memory.
//
//   bench_reparation_telephone_vs_lecture [GiB]     (default 1; files under the temporary folder)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/reparation/reparer_mov.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;
using namespace vireline::ostravel::reparation;
using Horloge = std::chrono::steady_clock;

extern char** environ;

namespace {

double secondes_depuis(Horloge::time_point t0) { return std::chrono::duration<double>(Horloge::now() - t0).count(); }

struct Temps {
    double ecoule = 0;
    double processeur = 0;  // user + system
};

double secondes(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// `cat FILE > /dev/null`, started without a shell; its wall and processor times.
Temps cat_vers_null(const fs::path& fichier) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cat = "/bin/cat", chemin = fichier.string();
    char* argv[] = {cat.data(), chemin.data(), nullptr};
    const auto t0 = Horloge::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) throw std::runtime_error("cat");
    int statut = 0;
    rusage u{};
    wait4(pid, &statut, 0, &u);
    const double t = secondes_depuis(t0);
    posix_spawn_file_actions_destroy(&actions);
    return Temps{t, secondes(u.ru_utime) + secondes(u.ru_stime)};
}

void ffmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> commande{fondation::find_tool("ffmpeg"), "-y", "-v", "error"};
    commande.insert(commande.end(), arguments.begin(), arguments.end());
    const fondation::RunResult r = fondation::run(commande);
    if (r.returncode != 0) throw std::runtime_error("ffmpeg : " + r.stderr_text);
}

// Processor time of this process so far (user + system), in seconds.
double temps_processeur() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return secondes(u.ru_utime) + secondes(u.ru_stime);
}

long memoire_max_kio() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    double gio = 1.0;
    if (argc > 1) std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), gio);
    const fs::path dossier = fs::temp_directory_path() / ("vireline_bench_telephone_" + std::to_string(::getpid()));
    fs::create_directories(dossier);
    const fs::path reference = dossier / "IMG_0001.MOV";
    const fs::path abime = dossier / "IMG_0002.MOV";
    int code = 0;
    try {
        std::printf("Préparation : encodage de la référence (4 s)…\n");
        // x264 without access unit delimiters nor B-frames, as phones write it; noise keeps the
        // bit rate near a phone's 4K recording (so that sound frames are as frequent per byte).
        // clang-format off
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000", "-t", "4", "-vf", "noise=alls=14:allf=t", "-c:v", "libx264",
                "-preset", "ultrafast", "-crf", "14", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                "128k", "-ac", "2", "-timecode", "01:00:00:00", reference.string()});
        // clang-format on
        std::printf("Préparation : enregistrement de %.2f Gio sans index…\n", gio);
        const std::uint64_t cible = static_cast<std::uint64_t>(gio * 1024 * 1024 * 1024);
        ffmpeg({"-stream_loop", "-1", "-i", reference.string(), "-map", "0:v", "-map", "0:a", "-c", "copy", "-fs",
                std::to_string(cible), "-timecode", "01:00:00:00", abime.string()});
        // The recording stopped before its index: everything from the moov on is cut away.
        fs::resize_file(abime, fin_donnees(abime));
        const double taille_mio = static_cast<double>(fs::file_size(abime)) / (1024.0 * 1024.0);
        const long memoire_avant = memoire_max_kio();

        cat_vers_null(abime);  // into the page cache
        double lecture = 1e9, lecture_processeur = 1e9;
        for (int i = 0; i < 3; ++i) {
            const Temps t = cat_vers_null(abime);
            lecture = std::min(lecture, t.ecoule);
            lecture_processeur = std::min(lecture_processeur, t.processeur);
        }

        const std::string saines = index_reference(reference);
        double reconstruction = 1e9, processeur = 1e9;
        ReconstructionGenerale g;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Horloge::now();
            const double p0 = temps_processeur();
            g = reconstruire(abime, reference, saines);
            reconstruction = std::min(reconstruction, secondes_depuis(t0));
            processeur = std::min(processeur, temps_processeur() - p0);
        }
        const double v_lecture = taille_mio / lecture;
        const double v_reparation = taille_mio / reconstruction;
        const TablesPiste& video = g.tables[g.piste_video];
        const double duree_s = static_cast<double>(g.pistes[g.piste_video].echantillons) *
                               (video.durees.empty() ? 1 : video.durees.front()) /
                               std::max<std::uint32_t>(1, video.piste.echelle);
        std::printf("Fichier : %.0f Mio, %.0f s (%.0f Mb/s)", taille_mio, duree_s,
                    duree_s > 0 ? taille_mio * 1024 * 1024 * 8 / duree_s / 1e6 : 0.0);
        for (const auto& p : g.pistes) std::printf(", %s %s : %zu", p.sorte.c_str(), p.codec.c_str(), p.echantillons);
        std::printf("\n");
        for (const auto& n : g.notes) std::printf("note : %s\n", n.c_str());
        std::printf("cat > /dev/null             : %7.3f s  %8.0f Mio/s\n", lecture, v_lecture);
        std::printf("recherche + index           : %7.3f s  %8.0f Mio/s  rapport %.2f (objectif >= 0,50)\n",
                    reconstruction, v_reparation, v_reparation / v_lecture);
        std::printf(
            "temps processeur : cat %.3f s, recherche + index %.3f s, rapport %.2f "
            "(indépendant de la charge de la machine)\n",
            lecture_processeur, processeur, lecture_processeur / std::max(processeur, 1e-6));
        std::printf("mémoire : pic %ld Kio (%ld Kio avant la réparation)\n", memoire_max_kio(), memoire_avant);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Échec : %s\n", e.what());
        code = 1;
    }
    std::error_code ec;
    fs::remove_all(dossier, ec);
    return code;
}
