/*
 * Handles frame rates as fractions and converts between seconds, frame counts and timecode labels
 * at those rates. A measured rate is first matched to the MONTAGE table by cadence_de_montage, and
 * cadence_de falls back to a fraction in thousandths. cadence_nominale builds on these two to
 * estimate the rate a camera aimed at, and choisir_cadence_timeline to pick one for a set of
 * clips. lire_timecode and ecrire_timecode go opposite ways and share images_sautees for drop
 * frame.
 */
#include "ostravel/fondation/temps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/statistiques.h"

namespace vireline::ostravel::fondation {

namespace {

constexpr double TOLERANCE_RELATIVE = 0.001;  // 0.1 %: 29.97 ≈ 30000/1001, not 30
constexpr double TOLERANCE_EXACTE = 1e-5;     // a rate read to a thousandth or better
constexpr double SOUS_LIVRAISON = 20.0;       // a variable average below this is a slow camera, not a phone

// clang-format off
constexpr std::array<Cadence, 18> MONTAGE = {{
    {16, 1}, {18, 1}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {48000, 1001}, {48, 1},
    {50, 1}, {60000, 1001}, {60, 1}, {72, 1}, {96000, 1001}, {96, 1}, {100, 1}, {120000, 1001}, {120, 1},
}};
// Must stay in ascending order: livraison_au_moins returns the first entry that is high enough,
// and cadence_nominale takes the front as the lowest.
constexpr std::array<Cadence, 8> LIVRAISON = {{
    {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1},
}};
// clang-format on

bool proche(double fps, const Cadence& c, double tolerance) {
    return std::fabs(fps - c.valeur()) <= tolerance * c.valeur();
}

bool de_livraison(const Cadence& c) { return std::find(LIVRAISON.begin(), LIVRAISON.end(), c) != LIVRAISON.end(); }

// The smallest delivery rate at or above `fps`; the highest one beyond.
Cadence livraison_au_moins(double fps) {
    for (const auto& c : LIVRAISON)
        if (c.valeur() >= fps * (1.0 - TOLERANCE_RELATIVE)) return c;
    return LIVRAISON.back();
}

std::string minutes(double secondes) {
    // Rounded before the split, so 59.6 s is written as 1 min 0 s rather than 60 s.
    const auto s = static_cast<long long>(std::lround(secondes));
    if (s < 60) return std::to_string(s) + " s";
    return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}

}  // namespace

std::int64_t Cadence::base_timecode() const {
    // The number of frame labels in one second: 30000/1001 is about 29.97 and counts with 30. It
    // is at least 1, so the divisions by the base in ecrire_timecode never meet zero.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(arrondi_demi_pair(valeur())));
}

std::string Cadence::texte() const {
    // Zeros are stripped from the end only as far as the dot, which goes last: 29.970 becomes
    // 29.97, and 30.000 becomes 30.
    std::string s = decimales(valeur(), 3);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::span<const Cadence> cadences_de_montage() { return MONTAGE; }
std::span<const Cadence> cadences_de_livraison() { return LIVRAISON; }

std::optional<Cadence> cadence_de_montage(double fps) {
    if (!std::isfinite(fps) || !(fps > 0)) return std::nullopt;
    // The nearest, then within 0.1 %: 24 lies exactly 0.1 % above 24000/1001.
    const Cadence* plus_proche = &MONTAGE.front();
    // The tolerances of neighbours overlap, so the first match would not do: 29.98 is within 0.1 %
    // of both 30000/1001 and 30, and the nearer one is 30000/1001.
    for (const auto& c : MONTAGE)
        if (std::fabs(fps - c.valeur()) < std::fabs(fps - plus_proche->valeur())) plus_proche = &c;
    if (proche(fps, *plus_proche, TOLERANCE_RELATIVE)) return *plus_proche;
    return std::nullopt;
}

std::optional<Cadence> cadence_de(double fps) {
    if (auto c = cadence_de_montage(fps)) return c;
    // The ceiling also keeps fps * 1000 far inside the 64-bit range.
    if (!std::isfinite(fps) || !(fps > 0) || fps > 1e6) return std::nullopt;
    // A rate outside the table is kept to the thousandth in lowest terms: 12.5 becomes 12500/1000,
    // then 25/2 after division by 500.
    Cadence c{static_cast<std::int64_t>(arrondi_demi_pair(fps * 1000.0)), 1000};
    const std::int64_t a = std::gcd(c.numerateur, c.denominateur);
    if (a > 1) c = {c.numerateur / a, c.denominateur / a};
    // A rate as small as 0.0004 rounds to zero thousandths and counts as no rate.
    if (c.numerateur <= 0) return std::nullopt;
    return c;
}

bool cadence_variable(double moyenne_fps, double base_fps) {
    // Written as negated tests so that NaN is refused as well as zero and negative rates.
    if (!(moyenne_fps > 0) || !(base_fps > 0)) return false;
    return std::fabs(moyenne_fps - base_fps) > TOLERANCE_RELATIVE * base_fps;
}

std::optional<Cadence> cadence_nominale(double moyenne_fps, double base_fps) {
    const bool moyenne_ok = std::isfinite(moyenne_fps) && moyenne_fps > 0;
    const bool base_ok = std::isfinite(base_fps) && base_fps > 0;
    // When only one of the two figures is usable, it decides alone.
    if (!moyenne_ok) return base_ok ? cadence_de(base_fps) : std::nullopt;
    if (!base_ok) return cadence_de(moyenne_fps);
    const bool variable = cadence_variable(moyenne_fps, base_fps);
    // A base rate at or above the average, and not far, is the rate the camera aimed at. A field
    // rate (50 for 25 interlaced) or a container's time base (90000, 1000) says nothing of it.
    const bool base_plausible =
        !variable || (base_fps >= moyenne_fps * (1.0 - TOLERANCE_RELATIVE) && base_fps <= 1.5 * moyenne_fps);
    if (base_plausible) {
        // An average of 29.8 with a base of 30 ends here with 30: the base is higher, and below
        // 1.5 times the average.
        if (auto c = cadence_de_montage(base_fps)) return c;
        // The two figures agree within 0.1 % but match no table entry, so the average is kept as
        // the rate.
        if (!variable) return cadence_de(moyenne_fps);
        // A slow base is kept as it is instead of being raised to a delivery rate: 15 with an
        // average of 14 gives 15.
        if (base_fps < LIVRAISON.front().valeur() * (1.0 - TOLERANCE_RELATIVE)) return cadence_de(base_fps);
        const Cadence* plus_proche = &LIVRAISON.front();
        for (const auto& l : LIVRAISON)
            if (std::fabs(l.valeur() - base_fps) < std::fabs(plus_proche->valeur() - base_fps)) plus_proche = &l;
        return *plus_proche;
    }
    // A phone drops frames below its nominal rate, never adds any.
    if (moyenne_fps >= SOUS_LIVRAISON) return livraison_au_moins(moyenne_fps);
    // A slow average stays as measured: 12 with a time base of 90000 gives 12.
    return cadence_de(moyenne_fps);
}

std::int64_t images_de_secondes(double secondes, double fps) {
    return static_cast<std::int64_t>(arrondi_demi_pair(secondes * fps));
}
std::int64_t images_de_secondes(double secondes, const Cadence& cadence) {
    // Exact for NTSC: 1001 s at 29.97 is 30000 frames, not 29999.999….
    return static_cast<std::int64_t>(arrondi_demi_pair(secondes * static_cast<double>(cadence.numerateur) /
                                                       static_cast<double>(cadence.denominateur)));
}

double secondes_d_images(double images, double fps) { return images / fps; }
double secondes_d_images(double images, const Cadence& cadence) {
    return images * static_cast<double>(cadence.denominateur) / static_cast<double>(cadence.numerateur);
}

namespace {

// Frame numbers skipped at each minute but every tenth in drop frame: 2 at 29.97, 4 at 59.94;
// 0 where drop frame does not exist.
std::int64_t images_sautees(const Cadence& cadence) {
    // Skipping needs a base that is a multiple of 30, so 24000/1001, which counts with 24, skips
    // nothing.
    const std::int64_t base = cadence.base_timecode();
    return cadence.ntsc() && base % 30 == 0 ? base / 15 : 0;
}

}  // namespace

// Turns a label of four fields into a frame count from zero, or nothing when the text is no label
// at this rate. A semicolon, or a dot or comma before the frames, asks for drop frame, which is
// honoured only where images_sautees is above zero.
std::optional<TimecodeLu> lire_timecode(std::string_view texte, const Cadence& cadence) {
    while (!texte.empty() && texte.front() == ' ') texte.remove_prefix(1);
    while (!texte.empty() && texte.back() == ' ') texte.remove_suffix(1);
    if (texte.size() > 32) return std::nullopt;
    std::int64_t champs[4] = {0, 0, 0, 0};
    bool marque_drop = false;
    std::size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t debut = i;
        while (i < texte.size() && texte[i] >= '0' && texte[i] <= '9') ++i;
        const std::size_t chiffres = i - debut;
        // Minutes and seconds need exactly two digits, hours and frames one to nine, a limit that
        // keeps each field well inside 64 bits.
        if (chiffres == 0 || chiffres > 9 || (k > 0 && k < 3 && chiffres != 2)) return std::nullopt;
        for (std::size_t j = debut; j < i; ++j) champs[k] = champs[k] * 10 + (texte[j] - '0');
        if (k == 3) break;
        if (i >= texte.size()) return std::nullopt;
        const char sep = texte[i++];
        if (sep == ';' || (k == 2 && (sep == '.' || sep == ','))) marque_drop = true;
        else if (sep != ':') return std::nullopt;
    }
    if (i != texte.size()) return std::nullopt;
    const std::int64_t hh = champs[0], mm = champs[1], ss = champs[2], ff = champs[3];
    const std::int64_t base = cadence.base_timecode();
    if (mm > 59 || ss > 59 || ff >= base) return std::nullopt;
    TimecodeLu lu;
    const std::int64_t sautees = images_sautees(cadence);
    lu.drop_frame = marque_drop && sautees > 0;
    const std::int64_t minutes_totales = hh * 60 + mm;
    lu.images = (minutes_totales * 60 + ss) * base + ff;
    if (lu.drop_frame) {
        // At 29.97, 00:00:59;29 is followed by 00:01:00;02, so 00:01:00;00 and 00:01:00;01 name no
        // frame.
        if (ss == 0 && ff < sautees && mm % 10 != 0) return std::nullopt;  // no such label
        // Each minute reached skips labels except every tenth. At 29.97, 01:00:00;00 has 60 - 6 =
        // 54 skips of 2, so 108000 - 108 = 107892 frames.
        lu.images -= sautees * (minutes_totales - minutes_totales / 10);
    }
    return lu;
}

std::string ecrire_timecode(std::int64_t images, const Cadence& cadence, bool drop_frame) {
    const std::int64_t base = cadence.base_timecode();
    const std::int64_t sautees = drop_frame ? images_sautees(cadence) : 0;
    // A negative count is written as zero.
    std::int64_t n = std::max<std::int64_t>(0, images);
    if (sautees > 0) {
        // Put back the skipped numbers: per ten minutes, nine minutes lose `sautees` each.
        const std::int64_t par_minute = base * 60 - sautees;
        const std::int64_t par_dix_minutes = base * 600 - 9 * sautees;
        const std::int64_t dizaines = n / par_dix_minutes, reste = n % par_dix_minutes;
        n += 9 * sautees * dizaines;
        // The first minute of each ten is complete, hence the shift by sautees before dividing. At
        // 29.97, frame 1800 gives (1800 - 2) / 1798 = 1 skip, so n becomes 1802 and reads
        // 00:01:00;02, while frame 1799 stays 00:00:59;29.
        if (reste > sautees) n += sautees * ((reste - sautees) / par_minute);
    }
    const std::int64_t ff = n % base, total_s = n / base;
    char tampon[64];
    // Hours are not wrapped after a day, so they can go past 23.
    std::snprintf(tampon, sizeof tampon, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(total_s / 3600),
                  static_cast<long long>(total_s / 60 % 60), static_cast<long long>(total_s % 60),
                  sautees > 0 ? ';' : ':', static_cast<long long>(ff));
    return tampon;
}

// Adds up clip durations per rate in two groups. Rates in livrables win over those in autres
// however little time they cover, and the default serves only when no clip has a usable rate.
ChoixCadence choisir_cadence_timeline(const std::vector<ClipACadencer>& clips, const Cadence& defaut) {
    struct Total {
        Cadence cadence;
        double secondes = 0;
    };
    std::vector<Total> livrables, autres;  // in order met
    const auto ajouter = [](std::vector<Total>& totaux, const Cadence& c, double s) {
        auto it = std::find_if(totaux.begin(), totaux.end(), [&](const Total& t) { return t.cadence == c; });
        // A negative duration adds nothing, yet its rate is still entered, so clips without a
        // known duration can still decide.
        if (it == totaux.end()) totaux.push_back({c, std::max(0.0, s)});
        else it->secondes += std::max(0.0, s);
    };
    double secondes_totales = 0;
    for (const auto& clip : clips) {
        const auto c = cadence_de(clip.fps);
        if (!c) continue;
        const double s = std::isfinite(clip.duree_s) ? clip.duree_s : 0.0;
        secondes_totales += std::max(0.0, s);
        const auto montage = cadence_de_montage(clip.fps);
        // A rate outside the delivery table must match almost exactly. A reading of 48.02 is near
        // enough to be called 48 but not to qualify, so it goes to autres.
        const bool livrable = montage && (de_livraison(*montage) || proche(clip.fps, *montage, TOLERANCE_EXACTE));
        ajouter(livrable ? livrables : autres, *c, s);
    }
    // Needs a non-empty list, which both calls below check first. The strict comparison gives a
    // tie to the rate met first.
    const auto dominante = [](const std::vector<Total>& totaux) {
        const Total* meilleur = &totaux.front();
        for (const auto& t : totaux)
            if (t.secondes > meilleur->secondes) meilleur = &t;
        return *meilleur;
    };
    ChoixCadence choix;
    if (!livrables.empty()) {
        const Total t = dominante(livrables);
        choix.cadence = t.cadence;
        choix.raison = "cadence des rushes qui couvrent le plus de temps (" + minutes(t.secondes) + " sur " +
                       minutes(secondes_totales) + ")";
    } else if (!autres.empty()) {
        const Total t = dominante(autres);
        // If 48 leads this group, the timeline gets 50, the next delivery rate up.
        choix.cadence = livraison_au_moins(t.cadence.valeur());
        choix.raison = "aucun rush à une cadence de livraison : " + t.cadence.texte() +
                       " i/s (la plus présente) portée à la cadence de livraison la plus proche au-dessus";
    } else {
        choix.cadence = defaut;
        choix.raison = "aucun rush n'indique de cadence : cadence par défaut";
    }
    choix.autres = hors_cadence(clips, choix.cadence);
    return choix;
}

std::vector<std::string> hors_cadence(const std::vector<ClipACadencer>& clips, const Cadence& cadence) {
    std::vector<std::string> out;
    for (const auto& clip : clips) {
        // Uses the same cadence_de as the choice above, so a clip that set the rate is not listed
        // against it. A clip without a usable rate is left out.
        const auto c = cadence_de(clip.fps);
        if (c && !(*c == cadence)) out.push_back(clip.nom + " (" + c->texte() + " i/s)");
    }
    return out;
}

}  // namespace vireline::ostravel::fondation
