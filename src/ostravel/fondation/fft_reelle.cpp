/*
 * Runs forward and inverse Fourier transforms of real signals through FFTW. The constructor takes
 * a pair of plans for its size from a cache shared by the whole process, then allocates a signal
 * and a spectrum of its own. directe() and inverse() run those plans on these two buffers, each
 * one's output being the other's input. Only the cache is locked: an object's own buffers have no
 * guard, so one object must not be used by two threads at once.
 */
#include "ostravel/fondation/fft_reelle.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace vireline::ostravel::fondation {

namespace {

struct Plans {
    fftw_plan directe = nullptr;
    fftw_plan inverse = nullptr;
};

// The process-wide plan cache. Plans are kept until exit: there are only a few sizes.
class PlansParTaille {
public:
    Plans pour_taille(std::size_t size) {
        // Held while planning too, so two threads asking for the same new size cannot both build
        // it.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(size);
        if (it != plans_.end()) return it->second;
        // Planning on scratch buffers from fftw_malloc: every FftReelle buffer has the same
        // (SIMD) alignment, which the new-array execute functions require.
        double* in = fftw_alloc_real(size);
        // The spectrum of a real signal mirrors itself, so half of it is enough: 8 samples give 5
        // bins.
        fftw_complex* out = fftw_alloc_complex(size / 2 + 1);
        if (in == nullptr || out == nullptr) {
            fftw_free(in);
            fftw_free(out);
            throw std::bad_alloc();
        }
        Plans plans;
        const int n = static_cast<int>(size);
        plans.directe = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        plans.inverse = fftw_plan_dft_c2r_1d(n, out, in, FFTW_ESTIMATE);
        // The scratch buffers can go at once, as the plans are only ever run on the buffers passed
        // at execution.
        fftw_free(in);
        fftw_free(out);
        if (plans.directe == nullptr || plans.inverse == nullptr) {
            throw std::runtime_error("Impossible de préparer une transformée de Fourier de taille " +
                                     std::to_string(size) + ".");
        }
        plans_.emplace(size, plans);
        return plans;
    }

private:
    std::mutex mutex_;
    std::map<std::size_t, Plans> plans_;
};

PlansParTaille& plans_par_taille() {
    static PlansParTaille cache;
    return cache;
}

}  // namespace

FftReelle::FftReelle(std::size_t size) : taille_(size) {
    if (size == 0) throw std::invalid_argument("FftReelle : taille 0");
    Plans plans = plans_par_taille().pour_taille(size);
    plan_direct_ = plans.directe;
    plan_inverse_ = plans.inverse;
    signal_ = fftw_alloc_real(size);
    spectre_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(size / 2 + 1));
    // The destructor does not run when a constructor throws, so a buffer already obtained must be
    // released here.
    if (signal_ == nullptr || spectre_ == nullptr) {
        fftw_free(signal_);
        fftw_free(spectre_);
        throw std::bad_alloc();
    }
}

FftReelle::~FftReelle() {
    fftw_free(signal_);
    fftw_free(spectre_);
}

void FftReelle::directe() {
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_direct_), signal_, reinterpret_cast<fftw_complex*>(spectre_));
}

void FftReelle::inverse() {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(plan_inverse_), reinterpret_cast<fftw_complex*>(spectre_), signal_);
}

std::size_t puissance_de_deux_suivante(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace vireline::ostravel::fondation
