#pragma once
// Numbers written for a machine (ffmpeg and ffprobe arguments and output, JSON, state and
// cache files) and read back from one. Always with a dot for decimals, whatever locale the
// window toolkit or the user set: the C functions (strtod, printf) follow LC_NUMERIC, which
// GTK switches to the desktop's language, and a French desktop then writes "1,000".
// Numbers shown to people keep their own formatting (decimal comma in the report).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vireline::ostravel::fondation {

// `valeur` with exactly `decimales` digits after the dot ("1.000", "-0.25").
std::string decimales(double valeur, int decimales);

// The shortest text that reads back as `valeur` ("29.97", "25", "1e-07").
std::string court(double valeur);

// `valeur` with at most `chiffres` significant digits, as printf's "%.{chiffres}g" writes it
// in the C locale (29.97002997 with 6 → "29.97").
std::string significatifs(double valeur, int chiffres);

// The real written over the whole of `texte` (surrounding spaces allowed); nothing when the
// text is empty, not a number or followed by anything else.
std::optional<double> lire_reel(std::string_view texte);

// The real at the start of `texte`, as strtod reads it in the C locale: leading spaces and
// a "+" are skipped. `lus` receives the number of characters used (0 when none).
std::optional<double> lire_reel_debut(std::string_view texte, std::size_t* lus = nullptr);

// The whole number written over the whole of `texte` (surrounding spaces allowed).
std::optional<long long> lire_entier(std::string_view texte);

}  // namespace vireline::ostravel::fondation
