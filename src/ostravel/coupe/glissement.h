#pragma once
// Camera slide between successive grey frames, by phase correlation. The frames arrive as a
// byte stream from ffmpeg; only the previous frame's spectrum is kept, so a long clip never
// sits whole in memory.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostravel/coupe/mesure.h"

namespace vireline::ostravel::coupe {

// Shift in pixels of a frame's content relative to the previous frame (positive dx: to the right,
// positive dy: downwards).
struct Decalage {
    int dx = 0;
    int dy = 0;
    bool operator==(const Decalage&) const = default;
};

// Symmetric Hann window of `n` points, zero at both ends (a single point is 1).
std::vector<double> fenetre_hann(int n);

// Phase correlation of frames of one size; keeps its FFT plans and the previous spectrum.
class CorrelateurPhase {
public:
    CorrelateurPhase(int hauteur, int largeur);
    ~CorrelateurPhase();
    CorrelateurPhase(const CorrelateurPhase&) = delete;
    CorrelateurPhase& operator=(const CorrelateurPhase&) = delete;

    int hauteur() const { return hauteur_; }
    int largeur() const { return largeur_; }

    // Feeds the next frame (hauteur × largeur values, row by row). Answers its shift relative to
    // the frame fed before, or nothing for the first frame.
    std::optional<Decalage> suivante(const std::uint8_t* pixels);
    std::optional<Decalage> suivante(const double* valeurs);

private:
    struct Plans;
    std::optional<Decalage> comparer_au_precedent();

    int hauteur_;
    int largeur_;
    std::vector<double> fenetre_;  // outer product of the two Hann windows
    std::unique_ptr<Plans> plans_;
    std::vector<std::complex<double>> precedent_;
    bool a_precedent_ = false;
};

// Shift of frame b relative to frame a (both hauteur × largeur, row by row).
Decalage correlation_de_phase(const std::vector<double>& a, const std::vector<double>& b, int hauteur, int largeur);

// Height of the grey frames as ffmpeg describes its raw output stream ("... gray(...), 160x90 ..."),
// when `ligne` is that description.
std::optional<int> hauteur_annoncee(std::string_view ligne, int largeur = LARGEUR_MOUVEMENT);

// Receives ffmpeg's grey frames as they come. Once the frame height is known (announced by
// ffmpeg, or deduced at the end from the byte and measurement counts) each frame is compared to
// the previous one as soon as it is complete.
class EstimateurGlissement {
public:
    explicit EstimateurGlissement(int largeur = LARGEUR_MOUVEMENT);
    ~EstimateurGlissement();

    void annoncer_hauteur(int hauteur);
    void recevoir(std::string_view octets);
    std::size_t octets_recus() const { return octets_recus_; }
    // Bytes held back: less than one frame once the height is known.
    std::size_t octets_en_attente() const { return en_attente_.size(); }

    // Writes vx, vy (frame widths per second) into measurements 1 … n−1 when the bytes received
    // are exactly n frames of the width; otherwise leaves every slide at 0.
    void appliquer(std::vector<Mesure>& mesures, double images_par_seconde);

private:
    void traiter_images_completes();

    int largeur_;
    std::optional<int> hauteur_;
    std::unique_ptr<CorrelateurPhase> correlateur_;
    std::string en_attente_;  // bytes not yet making a whole frame (or all of them, height unknown)
    std::size_t octets_recus_ = 0;
    std::vector<Decalage> decalages_;  // shift of frame i + 1 relative to frame i
};

}  // namespace vireline::ostravel::coupe
