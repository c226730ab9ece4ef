#include "ostravel/fondation/real_fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace vireline::ostravel::fondation {

namespace {

struct Plans {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

// The process-wide plan cache. Plans are kept until exit: there are only a few sizes.
class PlanCache {
public:
    Plans get(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(size);
        if (it != plans_.end()) return it->second;
        // Planning on scratch buffers from fftw_malloc: every RealFft buffer has the same
        // (SIMD) alignment, which the new-array execute functions require.
        double* in = fftw_alloc_real(size);
        fftw_complex* out = fftw_alloc_complex(size / 2 + 1);
        if (in == nullptr || out == nullptr) {
            fftw_free(in);
            fftw_free(out);
            throw std::bad_alloc();
        }
        Plans plans;
        const int n = static_cast<int>(size);
        plans.forward = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        plans.inverse = fftw_plan_dft_c2r_1d(n, out, in, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        if (plans.forward == nullptr || plans.inverse == nullptr) {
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

PlanCache& plan_cache() {
    static PlanCache cache;
    return cache;
}

}  // namespace

RealFft::RealFft(std::size_t size) : size_(size) {
    if (size == 0) throw std::invalid_argument("RealFft: size 0");
    Plans plans = plan_cache().get(size);
    forward_plan_ = plans.forward;
    inverse_plan_ = plans.inverse;
    signal_ = fftw_alloc_real(size);
    spectrum_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(size / 2 + 1));
    if (signal_ == nullptr || spectrum_ == nullptr) {
        fftw_free(signal_);
        fftw_free(spectrum_);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft() {
    fftw_free(signal_);
    fftw_free(spectrum_);
}

void RealFft::forward() {
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_plan_), signal_, reinterpret_cast<fftw_complex*>(spectrum_));
}

void RealFft::inverse() {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_plan_), reinterpret_cast<fftw_complex*>(spectrum_), signal_);
}

std::size_t next_power_of_two(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace vireline::ostravel::fondation
