#pragma once
// The measurement profile of a shot: four times a second its blur, image change, brightness and
// camera slide, all from one ffmpeg read. The trimming rules judge every instant against the
// rest of the same shot.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::coupe {

inline constexpr double IMAGES_PAR_SECONDE = 4.0;
inline constexpr int LARGEUR_ANALYSE = 480;    // pixels: blur and signal statistics
inline constexpr int LARGEUR_MOUVEMENT = 160;  // pixels: grey frames of the slide estimate

// One sampled instant of a shot.
struct Mesure {
    double temps = 0.0;      // seconds in the clip, start offset included
    double flou = 0.0;       // blurdetect (higher is blurrier)
    double mouvement = 0.0;  // mean luma difference with the previous sample (YDIF)
    double luminance = 0.0;  // mean luma, 0-255 (YAVG)
    double vx = 0.0;         // horizontal slide, frame widths per second
    double vy = 0.0;         // vertical slide, in the same width unit
};

// Slide speed in frame widths per second.
double vitesse(const Mesure& m);

// The ffmpeg arguments of the profile (without the program itself).
std::vector<std::string> profil_arguments(const std::string& chemin, double depart = 0.0,
                                          std::optional<double> duree = std::nullopt,
                                          double images_par_seconde = IMAGES_PAR_SECONDE);

// Collects the values metadata=print writes, from any slicing of ffmpeg's diagnostic output
// that keeps each value on one piece (lines, or the whole text at once).
class LecteurMesures {
public:
    void lire(std::string_view texte);
    // Measurements without slide; `depart` is added to every time.
    std::vector<Mesure> mesures(double depart = 0.0) const;

private:
    std::vector<double> temps_;
    std::vector<double> flous_;
    std::vector<double> mouvements_;
    std::vector<double> luminances_;
};

std::vector<Mesure> lire_mesures(std::string_view texte, double depart = 0.0);

// Measures the clip, or the piece [depart, depart + duree). ffmpeg missing raises
// FFmpegNotFoundError; a clip ffmpeg cannot read gives an empty list.
std::vector<Mesure> profil(const std::string& chemin, double depart = 0.0, std::optional<double> duree = std::nullopt,
                           double images_par_seconde = IMAGES_PAR_SECONDE);

}  // namespace vireline::ostravel::coupe
