/*
 * Skims a clip at two small pictures per second and notes, for each, whether it looks suspect and
 * whether it shows a face. One ffmpeg run writes the pictures to a temporary folder, a second
 * measures their edges, and the image reader then labels them one by one. The picture's rank ties
 * the three together: it gives the time and the place of its edge energy.
 */
#include "ostravel/contenu/contenu_regards.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/vision/moteur.h"

namespace vireline::ostravel::contenu {

namespace fs = std::filesystem;

// Only key frames are decoded, which keeps the skim cheap; fps=2 then spreads them over a regular
// half-second grid, on which regards bases its times.
std::vector<std::string> arguments_images_cles(const std::string& chemin, const std::string& motif) {
    return {"-v",   "error", "-y", "-skip_frame", "nokey", "-i", chemin, "-an", "-vf", "fps=2,scale=320:-2",
            "-q:v", "5",     motif};
}

// The kernel's weights add up to 0, so a flat area gives 0 and only contrasts remain; their mean
// is the energy. metadata=print writes to the log at information level, so the log level must not
// be lowered here as it is for the extraction.
std::vector<std::string> arguments_bords(const std::string& motif) {
    return {"-hide_banner",
            "-i",
            motif,
            "-vf",
            "format=gray,convolution=0m='-1 -1 -1 -1 8 -1 -1 -1 -1',signalstats,metadata=print",
            "-f",
            "null",
            "-"};
}

std::vector<double> energies_des_bords(const std::string& diagnostic) {
    static constexpr std::string_view cle = "signalstats.YAVG=";
    std::vector<double> valeurs;
    for (size_t p = diagnostic.find(cle); p != std::string::npos; p = diagnostic.find(cle, p + 1)) {
        if (const auto v = fondation::lire_reel_debut(std::string_view(diagnostic).substr(p + cle.size())))
            valeurs.push_back(*v);
    }
    return valeurs;
}

// Suspect means that the labels say little and the picture has few edges. One water or drink label
// at SEUIL_ETIQUETTE_SOL or above settles it as not suspect. Without labels the best confidence
// stays 0; without an energy the answer is no.
bool image_suspecte(const std::vector<vision::Etiquette>& etiquettes, std::optional<double> energie) {
    double meilleure = 0.0;
    for (const vision::Etiquette& e : etiquettes) {
        if (e.confiance < SEUIL_ETIQUETTE_SOL) continue;
        meilleure = std::max(meilleure, e.confiance);
        auto dans = [&](const auto& ensemble) {
            return std::any_of(std::begin(ensemble), std::end(ensemble),
                               [&](const char* l) { return e.identifiant == l; });
        };
        if (dans(EAU) || dans(BOIRE)) return false;
    }
    return meilleure < CONFIANCE_MUETTE && energie && *energie < BORDS_PAUVRES;
}

std::vector<Regard> regards(const std::string& chemin, vision::LecteurImages& lecteur) {
    const std::string ffmpeg = fondation::find_tool("ffmpeg");
    fondation::DossierTemporaire dossier(PREFIXE_SOL);
    const std::string motif = (dossier / "%05d.jpg").string();

    std::vector<std::string> commande = {ffmpeg};
    for (auto& a : arguments_images_cles(chemin, motif)) commande.push_back(std::move(a));
    fondation::run(commande);

    std::vector<fs::path> images;
    std::error_code ec;
    for (const auto& entree : fs::directory_iterator(dossier.chemin(), ec)) {
        if (entree.path().extension() == ".jpg") images.push_back(entree.path());
    }
    // Directory order is unspecified. The zero-padded names sort in number order, which restores
    // the order of time.
    std::sort(images.begin(), images.end());
    if (images.empty()) return {};

    commande = {ffmpeg};
    for (auto& a : arguments_bords(motif)) commande.push_back(std::move(a));
    fondation::RunOptions options;
    options.keep_stdout = false;
    const std::vector<double> energies = energies_des_bords(fondation::run(commande, options).stderr_text);

    std::vector<Regard> survol;
    const vision::Demande demande{{vision::Requete::classification, vision::Requete::visages}, 0};
    for (size_t i = 0; i < images.size(); ++i) {
        // Two pictures per second: the picture of rank 7 stands for 3.5 s.
        const double t = static_cast<double>(i) / 2;
        auto obs = lecteur.lire({images[i], chemin, t}, demande);
        // An unread picture leaves a gap, while the later ones keep their own times because these
        // come from the rank.
        if (!obs) continue;
        std::optional<double> energie;
        // A picture beyond the measured energies goes without one and so cannot be suspect.
        if (i < energies.size()) energie = energies[i];
        survol.push_back({t, image_suspecte(obs->etiquettes, energie), !obs->visages.empty()});
    }
    return survol;
}

std::vector<Regard> regards(const std::string& chemin) { return regards(chemin, *vision::lecteur_requis()); }

}  // namespace vireline::ostravel::contenu
