/*
 * Turns a stream of grey frames into camera speeds. Bytes accumulate until the frame height is
 * known, then each complete frame is windowed, transformed and correlated with the spectrum of the
 * one before, giving one whole-pixel shift per pair. Once the stream has ended, the shifts are
 * scaled and written into the measurements, provided the byte, frame and measurement counts agree.
 */
#include "ostravel/coupe/glissement.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace vireline::ostravel::coupe {

namespace {

// FFTW's planner is not thread-safe and trims run from several threads during assembly: plan
// creation and destruction go through this one lock (executing a plan needs none).
std::mutex& verrou_planificateur() {
    static std::mutex verrou;
    return verrou;
}

// Memory from fftw_alloc_* must be returned through fftw_free, not delete or free.
struct LibererFftw {
    void operator()(void* p) const { fftw_free(p); }
};

}  // namespace

// Both plans are bound to the addresses of these two buffers, so the buffers must not be replaced
// while the plans live. Members are destroyed after the destructor body, so the plans go first.
struct CorrelateurPhase::Plans {
    std::unique_ptr<double, LibererFftw> reel;
    std::unique_ptr<fftw_complex, LibererFftw> spectre;
    fftw_plan directe = nullptr;
    fftw_plan inverse = nullptr;
    std::size_t taille_spectre = 0;

    // The spectrum of real input is symmetric, so FFTW stores only w / 2 + 1 columns: 81 for a
    // width of 160.
    Plans(int h, int w)
        : reel(fftw_alloc_real(static_cast<std::size_t>(h) * static_cast<std::size_t>(w))),
          spectre(fftw_alloc_complex(static_cast<std::size_t>(h) * static_cast<std::size_t>(w / 2 + 1))),
          taille_spectre(static_cast<std::size_t>(h) * static_cast<std::size_t>(w / 2 + 1)) {
        if (!reel || !spectre) throw std::runtime_error("Mémoire insuffisante pour mesurer le mouvement de la caméra.");
        std::lock_guard verrou(verrou_planificateur());
        directe = fftw_plan_dft_r2c_2d(h, w, reel.get(), spectre.get(), FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_2d(h, w, spectre.get(), reel.get(), FFTW_ESTIMATE);
        if (!directe || !inverse) {
            // A throwing constructor never runs its destructor, so a plan that was created must be
            // destroyed here; the buffers free themselves.
            liberer();
            throw std::runtime_error("Impossible de préparer la mesure du mouvement de la caméra.");
        }
    }
    ~Plans() {
        std::lock_guard verrou(verrou_planificateur());
        liberer();
    }
    // The caller must already hold the planner lock. Taking it here would deadlock, as the mutex
    // is not recursive.
    void liberer() {
        if (directe) fftw_destroy_plan(directe);
        if (inverse) fftw_destroy_plan(inverse);
        directe = inverse = nullptr;
    }
};

// Five points give 0, 0.5, 1, 0.5, 0. The single-point case is separate because the formula would
// divide by n - 1 = 0.
std::vector<double> fenetre_hann(int n) {
    if (n <= 0) return {};
    if (n == 1) return {1.0};
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        w[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (n - 1));
    return w;
}

// The transform treats a frame as repeating endlessly; fading its borders to zero keeps the jump
// between opposite edges from dominating the correlation.
CorrelateurPhase::CorrelateurPhase(int hauteur, int largeur) : hauteur_(hauteur), largeur_(largeur) {
    if (hauteur <= 0 || largeur <= 0) throw std::invalid_argument("taille d'image invalide");
    const auto lignes = fenetre_hann(hauteur);
    const auto colonnes = fenetre_hann(largeur);
    fenetre_.resize(static_cast<std::size_t>(hauteur) * static_cast<std::size_t>(largeur));
    for (int y = 0; y < hauteur; ++y) {
        for (int x = 0; x < largeur; ++x) {
            fenetre_[static_cast<std::size_t>(y) * static_cast<std::size_t>(largeur) + static_cast<std::size_t>(x)] =
                lignes[static_cast<std::size_t>(y)] * colonnes[static_cast<std::size_t>(x)];
        }
    }
    plans_ = std::make_unique<Plans>(hauteur, largeur);
    precedent_.resize(plans_->taille_spectre);
}

CorrelateurPhase::~CorrelateurPhase() = default;

std::optional<Decalage> CorrelateurPhase::suivante(const std::uint8_t* pixels) {
    double* reel = plans_->reel.get();
    for (std::size_t i = 0; i < fenetre_.size(); ++i) reel[i] = static_cast<double>(pixels[i]) * fenetre_[i];
    return comparer_au_precedent();
}

std::optional<Decalage> CorrelateurPhase::suivante(const double* valeurs) {
    double* reel = plans_->reel.get();
    for (std::size_t i = 0; i < fenetre_.size(); ++i) reel[i] = valeurs[i] * fenetre_[i];
    return comparer_au_precedent();
}

// Expects the windowed frame in the real buffer, which the inverse transform then overwrites with
// the correlation surface. The peak's position is the shift.
std::optional<Decalage> CorrelateurPhase::comparer_au_precedent() {
    fftw_execute(plans_->directe);
    auto* spectre = reinterpret_cast<std::complex<double>*>(plans_->spectre.get());
    const std::size_t n = plans_->taille_spectre;
    if (!a_precedent_) {
        precedent_.assign(spectre, spectre + n);
        a_precedent_ = true;
        return std::nullopt;
    }
    // Normalised cross-power spectrum B × conj(A); the spectrum buffer is reused for it.
    for (std::size_t i = 0; i < n; ++i) {
        const std::complex<double> actuel = spectre[i];
        const std::complex<double> r = actuel * std::conj(precedent_[i]);
        const double module = std::abs(r);
        // Dividing by the modulus keeps only the phase, so brightness and contrast weigh little.
        // The floor avoids dividing by zero: two black frames give a flat surface and a shift of
        // (0, 0).
        spectre[i] = r / (module < 1e-9 ? 1e-9 : module);
        // Saved before the inverse transform, which destroys its input.
        precedent_[i] = actuel;
    }
    fftw_execute(plans_->inverse);  // real part of the inverse transform (unnormalised)

    const double* pic = plans_->reel.get();
    std::size_t meilleur = 0;
    for (std::size_t i = 1; i < fenetre_.size(); ++i) {
        if (pic[i] > pic[meilleur]) meilleur = i;  // strict: the first one wins a tie
    }
    const int y = static_cast<int>(meilleur / static_cast<std::size_t>(largeur_));
    const int x = static_cast<int>(meilleur % static_cast<std::size_t>(largeur_));
    // Positions wrap around, so the far half stands for negative shifts: with a width of 160, x =
    // 157 means -3, while x = 80 stays 80.
    return Decalage{x > largeur_ / 2 ? x - largeur_ : x, y > hauteur_ / 2 ? y - hauteur_ : y};
}

Decalage correlation_de_phase(const std::vector<double>& a, const std::vector<double>& b, int hauteur, int largeur) {
    const std::size_t taille = static_cast<std::size_t>(hauteur) * static_cast<std::size_t>(largeur);
    if (a.size() != taille || b.size() != taille) throw std::invalid_argument("images de tailles différentes");
    CorrelateurPhase correlateur(hauteur, largeur);
    correlateur.suivante(a.data());
    // The second frame fed always yields a shift, so the optional can be dereferenced.
    return *correlateur.suivante(b.data());
}

std::optional<int> hauteur_annoncee(std::string_view ligne, int largeur) {
    if (ligne.find("Stream #") == std::string_view::npos || ligne.find("rawvideo") == std::string_view::npos ||
        ligne.find("gray") == std::string_view::npos) {
        return std::nullopt;
    }
    // The leading separator and the trailing "x" make the whole width match: "1160x90" is not
    // taken for 160.
    const std::string cle = ", " + std::to_string(largeur) + "x";
    const auto pos = ligne.find(cle);
    if (pos == std::string_view::npos) return std::nullopt;
    std::size_t i = pos + cle.size();
    int hauteur = 0;
    std::size_t chiffres = 0;
    // Six digits at most, so the height cannot overflow an int.
    while (i < ligne.size() && ligne[i] >= '0' && ligne[i] <= '9' && chiffres < 6) {
        hauteur = hauteur * 10 + (ligne[i] - '0');
        ++i;
        ++chiffres;
    }
    if (chiffres == 0 || hauteur <= 0) return std::nullopt;
    return hauteur;
}

EstimateurGlissement::EstimateurGlissement(int largeur) : largeur_(largeur) {}

EstimateurGlissement::~EstimateurGlissement() = default;

// Frames received before the announcement are waiting in the buffer and are compared at once.
void EstimateurGlissement::annoncer_hauteur(int hauteur) {
    if (hauteur_ || hauteur <= 0) return;  // the first description is the one of the grey output
    hauteur_ = hauteur;
    traiter_images_completes();
}

void EstimateurGlissement::recevoir(std::string_view octets) {
    octets_recus_ += octets.size();
    en_attente_.append(octets);
    if (hauteur_) traiter_images_completes();
}

void EstimateurGlissement::traiter_images_completes() {
    const std::size_t taille = static_cast<std::size_t>(largeur_) * static_cast<std::size_t>(*hauteur_);
    if (en_attente_.size() < taille) return;
    if (!correlateur_) correlateur_ = std::make_unique<CorrelateurPhase>(*hauteur_, largeur_);
    std::size_t debut = 0;
    // At 160x90 a frame takes 14,400 bytes: 30,000 waiting bytes give two frames and leave 1,200.
    // The buffer is trimmed once, after the loop, so that the remainder moves only once.
    for (; debut + taille <= en_attente_.size(); debut += taille) {
        const auto* pixels = reinterpret_cast<const std::uint8_t*>(en_attente_.data() + debut);
        if (auto d = correlateur_->suivante(pixels)) decalages_.push_back(*d);
    }
    en_attente_.erase(0, debut);
}

void EstimateurGlissement::appliquer(std::vector<Mesure>& mesures, double images_par_seconde) {
    const std::size_t n = mesures.size();
    if (n < 2) return;
    const std::size_t par_mesure = static_cast<std::size_t>(largeur_) * n;
    if (octets_recus_ == 0 || octets_recus_ % par_mesure != 0) return;
    // With a width of 160 and 20 measurements, 288,000 bytes give 288,000 / 3,200 = 90 rows.
    const auto hauteur = static_cast<int>(octets_recus_ / par_mesure);
    if (!hauteur_) {
        // ffmpeg never described its output: the frames were kept and are read now.
        annoncer_hauteur(hauteur);
    }
    // n frames yield n - 1 shifts. Any other count, or a different announced height, would pair
    // shifts with the wrong measurements, so nothing is written.
    if (*hauteur_ != hauteur || decalages_.size() != n - 1) return;
    for (std::size_t i = 1; i < n; ++i) {
        // Both axes are divided by the width, so vx and vy share one unit: 8 pixels out of 160 at
        // 5 frames per second is 0.25 widths per second.
        mesures[i].vx = decalages_[i - 1].dx / static_cast<double>(largeur_) * images_par_seconde;
        mesures[i].vy = decalages_[i - 1].dy / static_cast<double>(largeur_) * images_par_seconde;
    }
}

}  // namespace vireline::ostravel::coupe
