#pragma once
// Drum patterns synthesised by ffmpeg's aevalsrc with their true beat times: a pitched kick,
// an optional snare, eighth-note hi-hats, accents that mark the bar or every other beat, and
// an optional breakdown without kick. Header-only so that the benchmarks can share it.

#include <cmath>
#include <string>
#include <vector>

#include "ostravel/fondation/nombres.h"

namespace vireline::test {

struct MotifBatterie {
    std::string nom;
    double bpm = 120.0;
    double duree_s = 30.0;
    double premier_temps_s = 0.25;  // time of beat 0
    // Kick strength by beat index modulo `cycle_accent` (1 = every beat alike).
    int cycle_accent = 1;
    int temps_fort = 0;                 // beat index (mod cycle) that gets the full kick
    double kick_faible = 1.0;           // kick strength on the other beats (0 = no kick there)
    bool caisse_claire_faible = false;  // a snare on the beats that lose their kick
    double coupure_debut_s = 0.0;       // breakdown without kick: [debut, fin)
    double coupure_fin_s = 0.0;

    double periode_s() const { return 60.0 / bpm; }

    // The true beat times (the beats of the pattern while it sounds).
    std::vector<double> temps_vrais() const {
        std::vector<double> t;
        for (int k = 0;; ++k) {
            const double time = premier_temps_s + k * periode_s();
            if (time > duree_s - 0.05) break;
            t.push_back(time);
        }
        return t;
    }

    // Times of the beats that get the full kick.
    std::vector<double> temps_forts() const {
        std::vector<double> t;
        const auto all = temps_vrais();
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (static_cast<int>(k) % cycle_accent == temps_fort % cycle_accent) t.push_back(all[k]);
        }
        return t;
    }

    // aevalsrc expression; `u` is the time since beat 0, `b` the beat index, `h` the phase.
    std::string expression() const {
        const std::string P = ostravel::fondation::decimales(periode_s(), 6);
        const std::string u = "(t-" + ostravel::fondation::decimales(premier_temps_s, 6) + ")";
        const std::string b = "floor(" + u + "/" + P + ")";
        const std::string h = "(" + u + "-" + b + "*" + P + ")";
        const std::string on = "gte(" + u + ",0)";
        const std::string fort =
            "eq(mod(" + b + "," + std::to_string(cycle_accent) + ")," + std::to_string(temps_fort % cycle_accent) + ")";
        std::string force = "if(" + fort + ",1," + ostravel::fondation::decimales(kick_faible, 6) + ")";
        if (coupure_fin_s > coupure_debut_s) {
            force = "(" + force + ")*(1-between(t," + ostravel::fondation::decimales(coupure_debut_s, 6) + "," +
                    ostravel::fondation::decimales(coupure_fin_s, 6) + "))";
        }
        // Kick: sine falling from about 175 Hz to 55 Hz, decaying.
        const std::string kick =
            "0.8*" + force + "*sin(2*PI*(55*" + h + "+3*(1-exp(-40*" + h + "))))*exp(-9*" + h + ")";
        // Hi-hat on every eighth note: short noise burst.
        const std::string h8 = "(" + u + "-floor(2*" + u + "/" + P + ")*" + P + "/2)";
        const std::string hat = "0.12*(2*random(0)-1)*exp(-90*" + h8 + ")";
        std::string expr = on + "*(" + kick + "+" + hat;
        if (caisse_claire_faible) {
            const std::string snare =
                "0.35*(1-" + fort + ")*((2*random(1)-1)*0.7+0.3*sin(2*PI*190*" + h + "))*exp(-22*" + h + ")";
            expr += "+" + snare;
        }
        expr += ")";
        return expr;
    }

    // ffmpeg arguments (inputs and encoding) that write the pattern as 44.1 kHz mono WAV.
    std::vector<std::string> arguments_ffmpeg() const {
        return {"-f",   "lavfi",
                "-i",   "aevalsrc=exprs='" + expression() + "':s=44100:d=" + ostravel::fondation::decimales(duree_s, 6),
                "-c:a", "pcm_s16le"};
    }
};

// Loops of two styles whose autocorrelation misleads the tempo: techno (a soft kick on every
// beat, an open hat on the off-beats, a loud chord stab every three eighths, which repeats at
// 2/3 of the tempo) and hip-hop (kick on 1 and on the "and" of 2, snare on 2 and 4, a hi-hat
// on every eighth, which repeats at double tempo).
struct BoucleStyle {
    enum class Style { techno_trois_deux, hiphop };
    std::string nom;
    Style style = Style::techno_trois_deux;
    double bpm = 125.7;
    double duree_s = 20.0;

    std::vector<double> temps_vrais() const {
        std::vector<double> t;
        for (int k = 0; k * 60.0 / bpm < duree_s - 0.05; ++k) t.push_back(k * 60.0 / bpm);
        return t;
    }

    std::string expression() const {
        const std::string P = ostravel::fondation::decimales(60.0 / bpm, 6);
        const std::string e8 = "floor(2*t/" + P + ")";                        // eighth index
        const std::string h8 = "(t-" + e8 + "*" + P + "/2)";                  // time since the eighth
        const std::string h3 = "(t-floor(2*t/(3*" + P + "))*3*" + P + "/2)";  // since the stab
        auto kick = [&](const std::string& gain) {
            return gain + "*sin(2*PI*(55*" + h8 + "+3*(1-exp(-40*" + h8 + "))))*exp(-9*" + h8 + ")";
        };
        auto sur = [&](int modulo, int reste) {
            return "eq(mod(" + e8 + "," + std::to_string(modulo) + ")," + std::to_string(reste) + ")";
        };
        if (style == Style::techno_trois_deux) {
            const std::string stab = "1.5*(sin(2*PI*220*" + h3 + ")+sin(2*PI*277*" + h3 + ")+sin(2*PI*330*" + h3 +
                                     ")+(2*random(2)-1))/4*exp(-12*" + h3 + ")";
            const std::string hat = "0.2*(2*random(0)-1)*exp(-25*" + h8 + ")";
            return sur(2, 0) + "*" + kick("0.4") + "+" + sur(2, 1) + "*" + hat + "+" + stab;
        }
        const std::string snare = "0.45*((2*random(1)-1)*0.7+0.3*sin(2*PI*190*" + h8 + "))*exp(-22*" + h8 + ")";
        const std::string hat = "0.12*(2*random(0)-1)*exp(-90*" + h8 + ")";
        return "(" + sur(8, 0) + "+" + sur(8, 3) + ")*" + kick("0.8") + "+(" + sur(8, 2) + "+" + sur(8, 6) + ")*" +
               snare + "+" + hat;
    }

    std::vector<std::string> arguments_ffmpeg() const {
        return {"-f",   "lavfi",
                "-i",   "aevalsrc=exprs='" + expression() + "':s=44100:d=" + ostravel::fondation::decimales(duree_s, 6),
                "-c:a", "pcm_s16le"};
    }
};

// ffmpeg arguments (inputs, filters, encoding; the output left to the caller) that re-record
// `source` as a second camera would: from `debut_s` into it (negative: that much room noise
// first), `duree_s` long, at `gain_db`, pink noise, a clock `derive_ppm` fast, band-limited to a
// camera microphone's range, 48 kHz PCM; with a picture stamped `timecode` when one is given
// (then the output must be a MOV).
inline std::vector<std::string> arguments_reenregistrement(const std::string& source, double debut_s, double duree_s,
                                                           double gain_db, double derive_ppm,
                                                           const std::string& timecode = {}) {
    using ostravel::fondation::decimales;
    std::string chaine = "[0:a]aresample=48000,";
    if (debut_s >= 0.0) {
        chaine += "atrim=start=" + decimales(debut_s, 4) + ",asetpts=N/SR/TB,";
    } else {
        chaine += "adelay=delays=" + decimales(-debut_s * 1000.0, 1) + ":all=1,";
    }
    chaine += "atrim=duration=" + decimales(duree_s, 3) + ",volume=" + decimales(gain_db, 1) +
              "dB,highpass=f=120,lowpass=f=6000,asetrate=" + decimales(48000.0 * (1.0 + derive_ppm * 1e-6), 3) +
              ",aresample=48000[s];anoisesrc=c=pink:r=48000:a=0.015:seed=7:d=" + decimales(duree_s, 3) +
              "[n];[s][n]amix=inputs=2:normalize=0:duration=first[a]";
    std::vector<std::string> args = {"-i", source};
    if (!timecode.empty()) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=" + decimales(duree_s, 3)});
    }
    args.insert(args.end(), {"-filter_complex", chaine, "-map", "[a]"});
    if (!timecode.empty()) args.insert(args.end(), {"-map", "1:v", "-c:v", "mpeg4", "-timecode", timecode});
    args.insert(args.end(), {"-c:a", "pcm_s16le"});
    return args;
}

// One-to-one matching within `tolerance_s`: 2PR / (P + R).
inline double f_measure(const std::vector<double>& estimated, const std::vector<double>& truth,
                        double tolerance_s = 0.07) {
    if (estimated.empty() || truth.empty()) return 0.0;
    std::vector<bool> used(truth.size(), false);
    std::size_t matches = 0;
    for (double e : estimated) {
        std::size_t best = truth.size();
        double best_distance = tolerance_s;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            const double d = std::abs(truth[i] - e);
            if (!used[i] && d <= best_distance) {
                best_distance = d;
                best = i;
            }
        }
        if (best < truth.size()) {
            used[best] = true;
            ++matches;
        }
    }
    const double precision = static_cast<double>(matches) / static_cast<double>(estimated.size());
    const double recall = static_cast<double>(matches) / static_cast<double>(truth.size());
    return precision + recall > 0.0 ? 2.0 * precision * recall / (precision + recall) : 0.0;
}

}  // namespace vireline::test
