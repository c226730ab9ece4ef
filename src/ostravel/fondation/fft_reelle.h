#pragma once
// Real Fourier transforms of one size through FFTW. Plans are made once per size for the whole
// process (FFTW's planner is not thread-safe, so making them is serialised) and executed on the
// buffers of each FftReelle, so that several threads can transform at the same time.

#include <complex>
#include <cstddef>

namespace vireline::ostravel::fondation {

class FftReelle {
public:
    explicit FftReelle(std::size_t taille);
    ~FftReelle();
    FftReelle(const FftReelle&) = delete;
    FftReelle& operator=(const FftReelle&) = delete;

    std::size_t taille() const { return taille_; }
    std::size_t raies() const { return taille_ / 2 + 1; }

    // taille() reals: the signal before directe(), the (unnormalised) result of inverse().
    double* signal() { return signal_; }
    // raies() complex values (the frequency bins): the result of directe(), the input of inverse().
    std::complex<double>* spectre() { return spectre_; }

    void directe();
    // Unnormalised: directe() then inverse() multiplies the signal by taille().
    // Overwrites the spectrum.
    void inverse();

private:
    std::size_t taille_;
    double* signal_;
    std::complex<double>* spectre_;
    void* plan_direct_;
    void* plan_inverse_;
};

// Smallest power of two at or above `n` (1 for 0).
std::size_t puissance_de_deux_suivante(std::size_t n);

}  // namespace vireline::ostravel::fondation
