#pragma once
// Real Fourier transforms of one size through FFTW. Plans are made once per size for the whole
// process (FFTW's planner is not thread-safe, so making them is serialised) and executed on the
// buffers of each RealFft, so that several threads can transform at the same time.

#include <complex>
#include <cstddef>

namespace vireline::ostravel::fondation {

class RealFft {
public:
    explicit RealFft(std::size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return size_; }
    std::size_t bins() const { return size_ / 2 + 1; }

    // size() reals: the signal before forward(), the (unnormalised) result of inverse().
    double* signal() { return signal_; }
    // bins() complex values: the result of forward(), the input of inverse().
    std::complex<double>* spectrum() { return spectrum_; }

    void forward();
    // Unnormalised: forward() then inverse() multiplies the signal by size().
    // Overwrites the spectrum.
    void inverse();

private:
    std::size_t size_;
    double* signal_;
    std::complex<double>* spectrum_;
    void* forward_plan_;
    void* inverse_plan_;
};

// Smallest power of two at or above `n` (1 for 0).
std::size_t next_power_of_two(std::size_t n);

}  // namespace vireline::ostravel::fondation
