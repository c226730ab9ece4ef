/*
 * Measures a clip with a single ffmpeg run that has two outputs. profil sends the statistics lines
 * to LecteurMesures, which files the values in four parallel lists, and the grey frames to
 * EstimateurGlissement. When the run returns, the lists are joined by index into measurements, and
 * only then is the slide applied to them. lire_mesures takes the statistics path alone, so its vx
 * and vy stay 0.
 */
#include "ostravel/coupe/mesure.h"

#include <cmath>

#include "ostravel/beat/shot_quality.h"
#include "ostravel/coupe/glissement.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::coupe {

namespace {

bool caractere_de_nombre(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Each search resumes after the key and its number, so the loop moves forward even when no number
// follows. In "pts_time:1.25 x" the scan stops at the space and stores 1.25.
void collecter(std::string_view texte, std::string_view cle, std::vector<double>& valeurs) {
    for (std::size_t pos = texte.find(cle); pos != std::string_view::npos; pos = texte.find(cle, pos)) {
        pos += cle.size();
        std::size_t fin = pos;
        while (fin < texte.size() && caractere_de_nombre(texte[fin])) ++fin;
        if (fin > pos) {
            if (const auto valeur = fondation::lire_reel_debut(texte.substr(pos, fin - pos)))
                valeurs.push_back(*valeur);
        }
        pos = fin;
    }
}

}  // namespace

double vitesse(const Mesure& m) { return std::hypot(m.vx, m.vy); }

std::vector<std::string> profil_arguments(const std::string& chemin, double depart, std::optional<double> duree,
                                          double images_par_seconde) {
    // The metadata=print values and the output descriptions are logged at info level; a quieter
    // one would leave profil with nothing to parse.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "info"};
    // Placed before "-i", -ss seeks the input and the timestamps restart near zero, which is why
    // mesures() adds the start back to each time.
    if (depart != 0.0) {
        args.push_back("-ss");
        args.push_back(fondation::decimales(depart, 2));
    }
    // The length limits the input, not the first output: after "-i" it would stop only the
    // statistics output while the grey frames kept the graph running to the end of the clip.
    if (duree && *duree != 0.0) {
        args.push_back("-t");
        args.push_back(fondation::decimales(*duree, 2));
    }
    args.push_back("-i");
    args.push_back(chemin);
    const std::string cadence = beat::python_float(images_par_seconde);
    // fps comes before split so that both branches carry the same sampled frames. A 1920x1080 clip
    // gives 480x270 for the statistics and 160x90 for the slide. The null output must stay first:
    // profil recognises the grey one by the title "Output #1".
    args.insert(args.end(), {"-an", "-filter_complex",
                             "[0:v]fps=" + cadence + ",scale=" + std::to_string(LARGEUR_ANALYSE) +
                                 ":-2,split[a][b];[a]blurdetect,signalstats,metadata=print[m];[b]scale=" +
                                 std::to_string(LARGEUR_MOUVEMENT) + ":-2,format=gray[g]",
                             "-map", "[m]", "-f", "null", "-", "-map", "[g]", "-f", "rawvideo", "pipe:1"});
    return args;
}

void LecteurMesures::lire(std::string_view texte) {
    collecter(texte, "pts_time:", temps_);
    collecter(texte, "lavfi.blur=", flous_);
    collecter(texte, "lavfi.signalstats.YDIF=", mouvements_);
    collecter(texte, "lavfi.signalstats.YAVG=", luminances_);
}

std::vector<Mesure> LecteurMesures::mesures(double depart) const {
    // A frame's time is printed before its values, so with 5 times and 4 blurs the unfinished
    // fifth frame is dropped.
    const std::size_t n = flous_.empty() ? 0 : std::min(temps_.size(), flous_.size());
    std::vector<Mesure> resultat(n);
    for (std::size_t i = 0; i < n; ++i) {
        Mesure& m = resultat[i];
        m.temps = depart + temps_[i];
        m.flou = flous_[i];
        m.mouvement = i < mouvements_.size() ? mouvements_[i] : 0.0;
        m.luminance = i < luminances_.size() ? luminances_[i] : 128.0;
    }
    return resultat;
}

std::vector<Mesure> lire_mesures(std::string_view texte, double depart) {
    LecteurMesures lecteur;
    lecteur.lire(texte);
    return lecteur.mesures(depart);
}

std::vector<Mesure> profil(const std::string& chemin, double depart, std::optional<double> duree,
                           double images_par_seconde) {
    std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
    const auto args = profil_arguments(chemin, depart, duree, images_par_seconde);
    commande.insert(commande.end(), args.begin(), args.end());

    // Both outputs are consumed as they come: statistics line by line from the diagnostic
    // output, grey frames from the standard output, so a long clip is never held whole.
    LecteurMesures lecteur;
    EstimateurGlissement glissement;
    fondation::RunOptions options;
    options.keep_stdout = false;
    options.keep_stderr = false;
    options.on_stdout = [&](std::string_view octets) { glissement.recevoir(octets); };
    bool description_sortie_grise = false;  // ffmpeg describes the second output (the grey frames)
    options.on_stderr_line = [&](std::string_view ligne) {
        lecteur.lire(ligne);
        // Sizes described before this title belong to the input or to the statistics output, so no
        // height is taken from them.
        if (ligne.starts_with("Output #1")) {
            description_sortie_grise = true;
        } else if (description_sortie_grise) {
            if (auto hauteur = hauteur_annoncee(ligne)) glissement.annoncer_hauteur(*hauteur);
        }
    };
    fondation::run(commande, options);

    std::vector<Mesure> mesures = lecteur.mesures(depart);
    glissement.appliquer(mesures, images_par_seconde);
    return mesures;
}

}  // namespace vireline::ostravel::coupe
