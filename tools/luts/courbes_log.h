#pragma once
// The cameras' log encodings and colour gamuts, as their makers publish them, and the profile
// rows of the application's own conversion LUTs.
//
// Code values are written as the documents write them: the 10-bit code value divided by
// 1023 ("full-range notation"; 18 % grey of V-Log is 433/1023). Linear values are scene
// reflectance: 0.18 for an 18 % grey card, 0.9 for a 90 % white.

#include <string>
#include <vector>

#include "primaires.h"

namespace vireline::outils::luts {

enum class Courbe {
    vlog,
    slog3,
    slog2,
    clog3,
    clog2,
    clog,
    flog,
    flog2,
    nlog,
    dlog,
    applelog,
    logc3,
    logc4,
    log3g10,
    bmdfilm5
};

// Code value (CV / 1023) → scene reflectance, and the reverse.
double vers_lineaire(Courbe courbe, double code);
double vers_code(Courbe courbe, double lineaire);

// Canon writes its curves on the legal-range signal ("IRE": (CV − 64) / 876).
double code_depuis_ire(double ire);
double ire_depuis_code(double code);

struct ProfilLog {
    std::string cle;  // "vlog": the file is "Vireline vlog.cube"
    std::string nom;  // "Panasonic V-Log"
    Courbe courbe;
    Primaires gamut;
    std::string gamut_nom;
    std::string document;  // the maker's public document of the curve and the gamut
    // The white adaptation of the maker's own ACES input transform (both whites are close:
    // D65 → ACES' D60), so that our linear light matches theirs.
    Adaptation adaptation = Adaptation::cat02;
};

// The seventeen rows, in the application's order.
const std::vector<ProfilLog>& profils_log();
const ProfilLog& profil_log(const std::string& cle);  // raises std::out_of_range

}  // namespace vireline::outils::luts
