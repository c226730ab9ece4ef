// Each curve below is written from its maker's public document (named in the profile table at
// the end); constants are copied with every digit the document gives.

#include "courbes_log.h"

#include <cmath>
#include <stdexcept>

namespace vireline::outils::luts {

namespace {

// --- Panasonic V-Log: "V-Log/V-Gamut Reference manual", Panasonic, 28 Nov 2014 -------------
constexpr double VLOG_CUT1 = 0.01, VLOG_CUT2 = 0.181, VLOG_B = 0.00873, VLOG_C = 0.241514, VLOG_D = 0.598206;

// The two cuts are one point seen from both sides: (0.181 - 0.125) / 5.6 = 0.01, which is
// VLOG_CUT1. Change one only with the other, or the curve and its inverse switch branches at
// different places.
double vlog_lin(double v) { return v < VLOG_CUT2 ? (v - 0.125) / 5.6 : std::pow(10.0, (v - VLOG_D) / VLOG_C) - VLOG_B; }
// For 18 % grey: log10(0.18 + 0.00873) is about -0.7242, times 0.241514 plus 0.598206 gives
// 0.4233, which is 433/1023.
double vlog_code(double l) { return l < VLOG_CUT1 ? 5.6 * l + 0.125 : VLOG_C * std::log10(l + VLOG_B) + VLOG_D; }

// --- Sony S-Log3: "Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3", Sony ---
double slog3_lin(double v) {
    // Code 420 makes the exponent zero, so the result is 0.19 - 0.01 = 0.18. The linear part runs
    // from code 95, which is 0, to code 171.21, which is 0.01125, where the logarithm takes over.
    return v >= 171.2102946929 / 1023.0 ? std::pow(10.0, (v * 1023.0 - 420.0) / 261.5) * (0.18 + 0.01) - 0.01
                                        : (v * 1023.0 - 95.0) * 0.01125000 / (171.2102946929 - 95.0);
}
// The branch is chosen on the linear value, 0.01125 being what slog3_lin gives at its own cut.
// Black (0) gives 95/1023 and 0.18 gives 420/1023.
double slog3_code(double l) {
    return l >= 0.01125000 ? (420.0 + std::log10((l + 0.01) / (0.18 + 0.01)) * 261.5) / 1023.0
                           : (l * (171.2102946929 - 95.0) / 0.01125000 + 95.0) / 1023.0;
}

// --- Sony S-Log2: "S-Log2 Technical Summary" (Sony, 2012) as written in Sony's ACES input
// transform IDT.Sony.SLog2_SGamut_10i: black 64, white 940, linear below code 90. ----------
constexpr double SLOG2_NOIR = 64.0 / 1023.0, SLOG2_BLANC = 940.0 / 1023.0, SLOG2_COUDE = 90.0 / 1023.0;
double slog2_lin(double v) {
    // t is the position between black (0) and white (1), but the branch is still chosen on v,
    // since the knee is a full-range code.
    const double t = (v - SLOG2_NOIR) / (SLOG2_BLANC - SLOG2_NOIR);
    if (v >= SLOG2_COUDE) return 219.0 * (std::pow(10.0, (t - 0.616596 - 0.03) / 0.432699) - 0.037584) / 155.0 * 0.9;
    return (t - 0.030001222851889303) / 5.0 * 0.9;
}
// Chooses the branch by the code obtained, not by the linear value: the logarithm is tried first
// and kept only if it lands at or above the knee. For l = 0 it gives about code 90.3, just above
// 90, so black is still on the logarithmic side; 0.18 gives about code 347.
double slog2_code(double l) {
    const double y = l / 0.9 * 155.0 / 219.0 + 0.037584;
    // log10 needs a positive argument; darker values go straight to the linear formula.
    if (y > 0) {
        const double v = (std::log10(y) * 0.432699 + 0.616596 + 0.03) * (SLOG2_BLANC - SLOG2_NOIR) + SLOG2_NOIR;
        if (v >= SLOG2_COUDE) return v;
    }
    return (l / 0.9 * 5.0 + 0.030001222851889303) * (SLOG2_BLANC - SLOG2_NOIR) + SLOG2_NOIR;
}

// --- Canon Log, Log 2, Log 3: "Canon Log Gamma Curves — Description of the Canon Log, Canon
// Log 2 and Canon Log 3" (Canon, 2020) and Canon's ACES input transforms: written on the
// legal-range signal, linear side scaled by 0.9 (1.0 of Canon's scale is 90 % white). ------
double clog3_lin_ire(double y) {
    // Takes the legal-range signal, not CV / 1023; vers_lineaire converts first. The middle
    // segment is a straight line through 0 at y = 0.12512219, and its two ends are x = -0.014 and
    // x = 0.014, the cuts used by clog3_ire.
    double x;
    if (y < 0.097465473) x = -(std::pow(10.0, (0.12783901 - y) / 0.36726845) - 1.0) / 14.98325;
    else if (y <= 0.15277891) x = (y - 0.12512219) / 1.9754798;
    else x = (std::pow(10.0, (y - 0.12240537) / 0.36726845) - 1.0) / 14.98325;
    return x * 0.9;
}
double clog3_ire(double l) {
    // Undoes the 0.9 scale before comparing with the cuts, which are on Canon's scale. For 0.18, x
    // is 0.2 and the result about 0.343, which code_depuis_ire turns into code 365.
    const double x = l / 0.9;
    if (x < -0.014) return -0.36726845 * std::log10(-x * 14.98325 + 1.0) + 0.12783901;
    if (x <= 0.014) return 1.9754798 * x + 0.12512219;
    return 0.36726845 * std::log10(x * 14.98325 + 1.0) + 0.12240537;
}
// The negative side mirrors the positive one around y = 0.092864125, where both give exactly 0, so
// there is no linear segment and no jump.
double clog2_lin_ire(double y) {
    const double x = y < 0.092864125 ? -(std::pow(10.0, (0.092864125 - y) / 0.24136077) - 1.0) / 87.09937546
                                     : (std::pow(10.0, (y - 0.092864125) / 0.24136077) - 1.0) / 87.09937546;
    return x * 0.9;
}
double clog2_ire(double l) {
    const double x = l / 0.9;
    // Negating x keeps the argument of the logarithm at 1 or more on the dark side. For 0.18, x =
    // 0.2 gives about 0.398.
    return x < 0 ? -0.24136077 * std::log10(-x * 87.09937546 + 1.0) + 0.092864125
                 : 0.24136077 * std::log10(x * 87.09937546 + 1.0) + 0.092864125;
}
// Same mirrored shape as Canon Log 2 with its own constants: y = 0.0730597 is black, and lower
// signals give negative light.
double clog_lin_ire(double y) {
    const double x = y < 0.0730597 ? -(std::pow(10.0, (0.0730597 - y) / 0.529136) - 1.0) / 10.1596
                                   : (std::pow(10.0, (y - 0.0730597) / 0.529136) - 1.0) / 10.1596;
    return x * 0.9;
}
// For 0.18, x = 0.2 gives about 0.328 on the legal range, or code 351 after code_depuis_ire.
double clog_ire(double l) {
    const double x = l / 0.9;
    return x < 0 ? -0.529136 * std::log10(-x * 10.1596 + 1.0) + 0.0730597
                 : 0.529136 * std::log10(x * 10.1596 + 1.0) + 0.0730597;
}

// --- Fujifilm F-Log: "F-Log Data Sheet" Ver.1.0; F-Log2: "F-Log2 Data Sheet" Ver.1.0 ------
struct FLog {
    // One shape for both Fujifilm curves: c * log10(a * l + b) + d above the cut and e * l + f
    // below. cut1 is compared with linear light and cut2 with code values, so they cannot be
    // swapped.
    double a, b, c, d, e, f, cut1, cut2;
};
constexpr FLog FLOG{0.555556, 0.009468, 0.344676, 0.790453, 8.735631, 0.092864, 0.00089, 0.100537775223865};
constexpr FLog FLOG2{5.555556, 0.064829, 0.245281, 0.384316, 8.799461, 0.092864, 0.000889, 0.100686685370811};
double flog_lin(const FLog& k, double v) {
    return v >= k.cut2 ? (std::pow(10.0, (v - k.d) / k.c) - k.b) / k.a : (v - k.f) / k.e;
}
// For 0.18, FLOG gives about 0.459 (code 470) and FLOG2 about 0.391 (code 400).
double flog_code(const FLog& k, double l) {
    return l >= k.cut1 ? k.c * std::log10(k.a * l + k.b) + k.d : k.e * l + k.f;
}

// --- Nikon N-Log: Nikon's N-Log reference document, version 1.0.0 (Nikon, 2018), written on the
// 10-bit code with natural logarithms ------------------------------------------------------
double nlog_lin(double v) {
    const double cv = v * 1023.0;
    // A cube below code 452 and an exponential above; both give about 0.328 there, the cut that
    // nlog_code uses. Code 0 gives -0.0075.
    return cv < 452.0 ? std::pow(cv / 650.0, 3.0) - 0.0075 : std::exp((cv - 619.0) / 150.0);
}
double nlog_code(double l) {
    // cbrt accepts negative arguments, so values under -0.0075 still get a code, below zero. For
    // 0.18, 650 * cbrt(0.1875) is about code 372.
    return (l < 0.328 ? 650.0 * std::cbrt(l + 0.0075) : 150.0 * std::log(l) + 619.0) / 1023.0;
}

// --- DJI D-Log: "White Paper on D-Log and D-Gamut of DJI Cinema Color System" (DJI, 2017) --
double dlog_lin(double v) {
    // The logarithmic part is written with its own rounded constants: 3.89616 is 1 / 0.256663 and
    // 2.27752 is 0.584555 / 0.256663. A change here must be carried over to dlog_code, and the
    // other way round.
    return v <= 0.14 ? (v - 0.0929) / 6.025 : (std::pow(10.0, 3.89616 * v - 2.27752) - 0.0108) / 0.9892;
}
double dlog_code(double l) {
    return l <= 0.0078 ? 6.025 * l + 0.0929 : std::log10(l * 0.9892 + 0.0108) * 0.256663 + 0.584555;
}

// --- Apple Log: "Apple Log Profile White Paper" (Apple, September 2023) --------------------
constexpr double AL_R0 = -0.05641088, AL_RT = 0.01, AL_C = 47.28711236, AL_BETA = 0.00964052, AL_GAMMA = 0.08550479,
                 AL_DELTA = 0.69336945;
double applelog_lin(double p) {
    // The code at which the parabola hands over to the logarithm, derived from AL_RT rather than
    // typed in: 47.28711236 * 0.06641088² is about 0.2086.
    const double pt = AL_C * (AL_RT - AL_R0) * (AL_RT - AL_R0);
    if (p >= pt) return std::pow(2.0, (p - AL_DELTA) / AL_GAMMA) - AL_BETA;
    if (p >= 0) return std::sqrt(p / AL_C) + AL_R0;
    // Codes below 0 all give AL_R0, the lowest light of the curve, and never reach the square
    // root.
    return AL_R0;
}
// Three zones: logarithm from 0.01 up, parabola down to AL_R0, then a constant 0. Black (0) gives
// about 0.150 and 0.18 about 0.488. Light below AL_R0 is flattened, so it does not survive a round
// trip.
double applelog_code(double r) {
    if (r >= AL_RT) return AL_GAMMA * std::log2(r + AL_BETA) + AL_DELTA;
    if (r >= AL_R0) return AL_C * (r - AL_R0) * (r - AL_R0);
    return 0.0;
}

// --- ARRI LogC3 (EI 800): "ALEXA Log C Curve — Usage in VFX" (ARRI, 2017) ------------------
constexpr double LC3_CUT = 0.010591, LC3_A = 5.555556, LC3_B = 0.052272, LC3_C = 0.247190, LC3_D = 0.385537,
                 LC3_E = 5.367655, LC3_F = 0.092809;
double logc3_lin(double v) {
    // The code threshold is computed from the linear segment at LC3_CUT, about 0.1497, so it
    // follows any change of the constants.
    return v > LC3_E * LC3_CUT + LC3_F ? (std::pow(10.0, (v - LC3_D) / LC3_C) - LC3_B) / LC3_A : (v - LC3_F) / LC3_E;
}
double logc3_code(double l) { return l > LC3_CUT ? LC3_C * std::log10(LC3_A * l + LC3_B) + LC3_D : LC3_E * l + LC3_F; }

// --- ARRI LogC4: ARRI's LogC4 logarithmic colour space document (ARRI, 2022) ---------
const double LC4_A = (std::pow(2.0, 18.0) - 16.0) / 117.45;
// These constants are computed when the program starts, from top to bottom, so each must stay
// below the ones it uses.
const double LC4_B = (1023.0 - 95.0) / 1023.0;
const double LC4_C = 95.0 / 1023.0;
// LC4_S is the slope of the decoding curve at code 0 and LC4_T its value there, about -0.01806.
// The straight line for negative codes thus leaves the curve without a jump or a kink.
const double LC4_S = (7.0 * std::log(2.0) * std::pow(2.0, 7.0 - 14.0 * LC4_C / LC4_B)) / (LC4_A * LC4_B);
const double LC4_T = (std::pow(2.0, 14.0 * (-LC4_C / LC4_B) + 6.0) - 64.0) / LC4_A;
double logc4_lin(double v) {
    return v >= 0 ? (std::pow(2.0, 14.0 * (v - LC4_C) / LC4_B + 6.0) - 64.0) / LC4_A : v * LC4_S + LC4_T;
}
double logc4_code(double l) {
    // For 0.18, log2(LC4_A * 0.18 + 64) is about 8.863, which gives a code of about 0.278.
    return l >= LC4_T ? (std::log2(LC4_A * l + 64.0) - 6.0) / 14.0 * LC4_B + LC4_C : (l - LC4_T) / LC4_S;
}

// --- RED Log3G10: "White Paper on REDWideGamutRGB and Log3G10" (RED, 2017) -----------------
constexpr double R_A = 0.224282, R_B = 155.975327, R_C = 0.01, R_G = 15.1927;
// Code 0 is -0.01, not black: the R_C offset keeps slightly negative light on the logarithmic
// side, and only negative codes use the straight line.
double log3g10_lin(double v) { return v < 0 ? v / R_G - R_C : (std::pow(10.0, v / R_A) - 1.0) / R_B - R_C; }
// For 0.18, x = 0.19 and 0.224282 * log10(30.635) gives 0.3333, a third of the range.
double log3g10_code(double l) {
    const double x = l + R_C;
    return x < 0 ? x * R_G : R_A * std::log10(x * R_B + 1.0);
}

// --- Blackmagic Film Generation 5: "Blackmagic Generation 5 Color Science" (Blackmagic
// Design, 2021) ----------------------------------------------------------------------------
constexpr double BM_A = 0.08692876065491224, BM_B = 0.005494072432257808, BM_C = 0.5300133392291939,
                 BM_D = 8.283605932402494, BM_E = 0.09246575342465753, BM_CUT = 0.005;
// The threshold is BM_CUT passed through the linear segment, about 0.1339, so both directions
// switch at the same point. This curve uses natural logarithms, hence exp here and log in
// bmd_code.
double bmd_lin(double y) { return y < BM_D * BM_CUT + BM_E ? (y - BM_E) / BM_D : std::exp((y - BM_C) / BM_A) - BM_B; }
double bmd_code(double x) { return x < BM_CUT ? BM_D * x + BM_E : BM_A * std::log(x + BM_B) + BM_C; }

// Gamuts (every one D65 unless said).
constexpr Primaires V_GAMUT{0.730, 0.280, 0.165, 0.840, 0.100, -0.030, 0.3127, 0.3290};
constexpr Primaires S_GAMUT3_CINE{0.766, 0.275, 0.225, 0.800, 0.089, -0.087, 0.3127, 0.3290};
constexpr Primaires S_GAMUT3{0.730, 0.280, 0.140, 0.855, 0.100, -0.050, 0.3127, 0.3290};  // also S-Gamut
// Coordinates below 0 or above 1 are normal here: camera primaries need not be visible colours, so
// they must not be clamped.
constexpr Primaires CINEMA_GAMUT{0.740, 0.270, 0.170, 1.140, 0.080, -0.100, 0.3127, 0.3290};
constexpr Primaires F_GAMUT_C{0.7347, 0.2653, 0.0263, 0.9737, 0.1173, -0.0224, 0.3127, 0.3290};
constexpr Primaires D_GAMUT{0.71, 0.31, 0.21, 0.88, 0.09, -0.08, 0.3127, 0.3290};
constexpr Primaires AWG3{0.6840, 0.3130, 0.2210, 0.8480, 0.0861, -0.1020, 0.3127, 0.3290};
constexpr Primaires AWG4{0.7347, 0.2653, 0.1424, 0.8576, 0.0991, -0.0308, 0.3127, 0.3290};
constexpr Primaires RWG{0.780308, 0.304253, 0.121595, 1.493994, 0.095612, -0.084589, 0.3127, 0.3290};
// Its white has more digits than the 0.3127, 0.3290 of the other gamuts. rgb_vers_rgb compares
// whites exactly, so it applies a tiny adaptation between this gamut and one of those.
constexpr Primaires BMD_WG5{0.7177215, 0.3171181, 0.2280410, 0.8615690, 0.1005841, -0.0820452, 0.3127170, 0.3290312};

}  // namespace

// Legal black (0) becomes 64/1023 and legal white (1) becomes 940/1023.
double code_depuis_ire(double ire) { return (ire * 876.0 + 64.0) / 1023.0; }
// Codes below 64 give a negative signal, which the dark branches of the Canon curves accept.
double ire_depuis_code(double code) { return (code * 1023.0 - 64.0) / 876.0; }

// The three Canon curves are the only ones converted to the legal range first; the others take CV
// / 1023 directly. There is no default label, so compilers that warn about switches can point out
// a new curve without a case; a value outside the enum reaches the throw.
double vers_lineaire(Courbe c, double v) {
    switch (c) {
        case Courbe::vlog: return vlog_lin(v);
        case Courbe::slog3: return slog3_lin(v);
        case Courbe::slog2: return slog2_lin(v);
        case Courbe::clog3: return clog3_lin_ire(ire_depuis_code(v));
        case Courbe::clog2: return clog2_lin_ire(ire_depuis_code(v));
        case Courbe::clog: return clog_lin_ire(ire_depuis_code(v));
        case Courbe::flog: return flog_lin(FLOG, v);
        case Courbe::flog2: return flog_lin(FLOG2, v);
        case Courbe::nlog: return nlog_lin(v);
        case Courbe::dlog: return dlog_lin(v);
        case Courbe::applelog: return applelog_lin(v);
        case Courbe::logc3: return logc3_lin(v);
        case Courbe::logc4: return logc4_lin(v);
        case Courbe::log3g10: return log3g10_lin(v);
        case Courbe::bmdfilm5: return bmd_lin(v);
    }
    throw std::invalid_argument("courbe inconnue");
}

// Mirrors vers_lineaire case by case. For Canon the range conversion comes after the curve here,
// whereas it comes before it there.
double vers_code(Courbe c, double l) {
    switch (c) {
        case Courbe::vlog: return vlog_code(l);
        case Courbe::slog3: return slog3_code(l);
        case Courbe::slog2: return slog2_code(l);
        case Courbe::clog3: return code_depuis_ire(clog3_ire(l));
        case Courbe::clog2: return code_depuis_ire(clog2_ire(l));
        case Courbe::clog: return code_depuis_ire(clog_ire(l));
        case Courbe::flog: return flog_code(FLOG, l);
        case Courbe::flog2: return flog_code(FLOG2, l);
        case Courbe::nlog: return nlog_code(l);
        case Courbe::dlog: return dlog_code(l);
        case Courbe::applelog: return applelog_code(l);
        case Courbe::logc3: return logc3_code(l);
        case Courbe::logc4: return logc4_code(l);
        case Courbe::log3g10: return log3g10_code(l);
        case Courbe::bmdfilm5: return bmd_code(l);
    }
    throw std::invalid_argument("courbe inconnue");
}

// Built at the first call and kept until the program ends, so references to its rows stay valid.
// Several rows share a curve and differ by gamut, such as slog3cine and slog3, or flog2 and
// flog2c. A row that names no adaptation gets the cat02 default of ProfilLog; vlog and log3g10 ask
// for bradford.
const std::vector<ProfilLog>& profils_log() {
    static const std::vector<ProfilLog> table{
        {"vlog", "Panasonic V-Log", Courbe::vlog, V_GAMUT, "V-Gamut",
         "Panasonic, V-Log/V-Gamut Reference manual (2014-11-28)", Adaptation::bradford},
        {"slog3cine", "Sony S-Log3 / S-Gamut3.Cine", Courbe::slog3, S_GAMUT3_CINE, "S-Gamut3.Cine",
         "Sony, Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3"},
        {"slog3", "Sony S-Log3 / S-Gamut3", Courbe::slog3, S_GAMUT3, "S-Gamut3",
         "Sony, Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3"},
        {"slog2", "Sony S-Log2", Courbe::slog2, S_GAMUT3, "S-Gamut",
         "Sony, S-Log2 Technical Summary (2012); Sony ACES IDT.Sony.SLog2_SGamut_10i"},
        {"clog3", "Canon Log 3", Courbe::clog3, CINEMA_GAMUT, "Cinema Gamut",
         "Canon, Canon Log Gamma Curves: Canon Log, Canon Log 2 and Canon Log 3 (2020)"},
        {"clog2", "Canon Log 2", Courbe::clog2, CINEMA_GAMUT, "Cinema Gamut",
         "Canon, Canon Log Gamma Curves: Canon Log, Canon Log 2 and Canon Log 3 (2020)"},
        {"clog", "Canon Log", Courbe::clog, REC709, "BT.709 (Canon's default colour matrix for Canon Log)",
         "Canon, Canon Log Gamma Curves: Canon Log, Canon Log 2 and Canon Log 3 (2020)"},
        {"flog", "Fujifilm F-Log", Courbe::flog, REC2020, "F-Gamut (ITU-R BT.2020 primaries)",
         "Fujifilm, F-Log Data Sheet Ver.1.0"},
        {"flog2", "Fujifilm F-Log2", Courbe::flog2, REC2020, "F-Gamut (ITU-R BT.2020 primaries)",
         "Fujifilm, F-Log2 Data Sheet Ver.1.0"},
        {"flog2c", "Fujifilm F-Log2 C", Courbe::flog2, F_GAMUT_C, "F-Gamut C", "Fujifilm, F-Log2 C Data Sheet Ver.1.0"},
        {"nlog", "Nikon N-Log", Courbe::nlog, REC2020, "N-Gamut (ITU-R BT.2020 primaries)",
         "Nikon, N-Log reference document, version 1.0.0 (2018)"},
        {"dlog", "DJI D-Log", Courbe::dlog, D_GAMUT, "D-Gamut",
         "DJI, White Paper on D-Log and D-Gamut of DJI Cinema Color System (2017)"},
        {"applelog", "Apple Log", Courbe::applelog, REC2020, "ITU-R BT.2020",
         "Apple, Apple Log Profile White Paper (September 2023)"},
        {"logc3", "ARRI LogC3", Courbe::logc3, AWG3, "ARRI Wide Gamut 3",
         "ARRI, ALEXA Log C Curve: Usage in VFX (2017), EI 800"},
        {"logc4", "ARRI LogC4", Courbe::logc4, AWG4, "ARRI Wide Gamut 4",
         "ARRI, LogC4 logarithmic colour space document (2022)"},
        {"log3g10", "RED Log3G10", Courbe::log3g10, RWG, "REDWideGamutRGB",
         "RED, White Paper on REDWideGamutRGB and Log3G10 (2017)", Adaptation::bradford},
        {"bmdfilm5", "Blackmagic Film Gen 5", Courbe::bmdfilm5, BMD_WG5, "Blackmagic Wide Gamut Gen 5",
         "Blackmagic Design, Blackmagic Generation 5 Color Science (2021)"},
    };
    return table;
}

// Compares the key exactly, case included, and returns a reference into the static table rather
// than a copy.
const ProfilLog& profil_log(const std::string& cle) {
    for (const auto& p : profils_log())
        if (p.cle == cle) return p;
    throw std::out_of_range("profil log inconnu : " + cle);
}

}  // namespace vireline::outils::luts
