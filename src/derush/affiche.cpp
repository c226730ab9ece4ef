#include "derush/affiche.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/premiere/xmeml.h"
#include "ostravel/visages/vignette.h"

namespace vireline::derush {

namespace fs = std::filesystem;
namespace beat = ostravel::beat;
namespace contenu = ostravel::contenu;

namespace {

constexpr int LARGEUR_AFFICHE_PX = 320;
// A poster larger than this is not one we wrote: it is not read back.
constexpr std::uintmax_t TAILLE_MAX_AFFICHE_OCTETS = 4u * 1024u * 1024u;

bool est_jpeg(std::string_view octets) {
    return octets.size() > 4 && static_cast<unsigned char>(octets[0]) == 0xFF &&
           static_cast<unsigned char>(octets[1]) == 0xD8;
}

// The frame whose time crosses `instant_s` (from the stream's first frame), 320 pixels wide.
std::string branche_affiche(double instant_s) {
    const std::string t = ostravel::fondation::decimales(std::max(0.0, instant_s), 3);
    return fmt::format("select=gte(t-start_t\\,{0})*not(gte(prev_t-start_t\\,{0})),scale={1}:-2", t,
                       LARGEUR_AFFICHE_PX);
}

}  // namespace

std::optional<fs::path> chemin_affiche(const fs::path& clip) {
    std::error_code ec;
    const fs::path absolu = fs::absolute(clip, ec).lexically_normal();
    if (ec || !fs::is_regular_file(absolu, ec)) return std::nullopt;
    const auto taille = fs::file_size(absolu, ec);
    if (ec) return std::nullopt;
    const auto date = fs::last_write_time(absolu, ec);
    if (ec) return std::nullopt;
    const auto date_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    // The file's name rather than its whole path: sorting moves a clip without changing it, and its
    // poster follows it into its bin. The same stable hash that names a rush elsewhere.
    const std::string cle =
        ostravel::premiere::cle_rush(fmt::format("{}\n{}\n{}", absolu.filename().string(), taille, date_ns));
    return ostravel::fondation::paths::application_support_dir() / "Affiches" / (cle + ".jpg");
}

void garder_affiche(const fs::path& clip, std::string_view jpeg) {
    if (!est_jpeg(jpeg)) return;
    const auto cible = chemin_affiche(clip);
    if (!cible) return;
    try {
        fs::create_directories(cible->parent_path());
        ostravel::fondation::ecrire_atomiquement(*cible, jpeg);
    } catch (const std::exception&) {
        // a missing poster only leaves the card without a picture
    }
}

beat::ShotScore noter_avec_affiche(const std::string& path, double duree_s,
                                   const ostravel::fondation::config::BeatSettings& settings) {
    const auto cible = chemin_affiche(path);
    std::error_code ec;
    if (!cible || fs::exists(*cible, ec)) return beat::analyze_clip(path, settings);
    std::vector<std::string> command = {ostravel::fondation::find_tool("ffmpeg")};
    const auto args =
        beat::scoring_arguments_with_branch(path, settings, branche_affiche(duree_s / 2.0), contenu::sortie_images());
    command.insert(command.end(), args.begin(), args.end());
    const ostravel::fondation::RunResult r = ostravel::fondation::run(command);
    if (r.returncode != 0) return beat::analyze_clip(path, settings);
    // Kept before the score is read: a clip nothing could be measured on (all black) is shown too.
    const auto images = contenu::decouper_jpeg(r.stdout_text);
    if (!images.empty()) garder_affiche(path, images.front());
    // Shorter than one analysis interval: the plain scoring measures it on its last frame.
    if (beat::parse_measurements(r.stderr_text).blur.empty()) return beat::analyze_clip(path, settings);
    return beat::score_from_run(path, r.returncode, r.stderr_text, settings);
}

void affiche_depuis_images(const std::string& path, const contenu::PlageImages& plage,
                           const contenu::ImagesSaisies& images) {
    const auto instants = contenu::instants_de_lecture(plage);
    if (instants.empty()) return;
    const double milieu = plage.debut_s + plage.duree_s / 2.0;
    double choisi = instants.front();
    for (double t : instants) {
        if (std::fabs(t - milieu) < std::fabs(choisi - milieu)) choisi = t;
    }
    const contenu::OctetsJpeg jpeg = images.image(choisi);
    if (!jpeg) return;
    // The reading's frames are twice the poster's width: made smaller, as the branch would.
    const cv::Mat image = cv::imdecode(*jpeg, cv::IMREAD_COLOR);
    if (image.empty() || image.cols <= 0) return;
    cv::Mat petite;
    const int hauteur =
        std::max(2, static_cast<int>(std::lround(image.rows * double(LARGEUR_AFFICHE_PX) / image.cols)) & ~1);
    cv::resize(image, petite, cv::Size(LARGEUR_AFFICHE_PX, hauteur), 0, 0, cv::INTER_AREA);
    std::vector<std::uint8_t> octets;
    if (!cv::imencode(".jpg", petite, octets, {cv::IMWRITE_JPEG_QUALITY, 85})) return;
    garder_affiche(path, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
}

std::optional<std::string> affiche_data_url(const fs::path& clip) {
    const auto chemin = chemin_affiche(clip);
    if (!chemin) return std::nullopt;
    std::error_code ec;
    const auto taille = fs::file_size(*chemin, ec);
    if (ec || taille == 0 || taille > TAILLE_MAX_AFFICHE_OCTETS) return std::nullopt;
    std::ifstream in(*chemin, std::ios::binary);
    std::vector<std::uint8_t> octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!est_jpeg(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()))) return std::nullopt;
    return "data:image/jpeg;base64," + ostravel::visages::base64(octets);
}

}  // namespace vireline::derush
