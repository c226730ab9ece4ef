/*
 * Works out a clip's shooting date, camera name and drone flag from ffprobe's JSON, falling back
 * on the file itself. metadonnees runs ffprobe and passes its output to metadonnees_depuis_json,
 * which gathers the tags and settles the drone flag before the camera, since the camera choice
 * reads it. Date strings go through instant_iso8601, which reads them with a small cursor and
 * gives seconds since 1970. Missing or unreadable tags are not errors: the next source is tried,
 * down to the file's modification time and the prefix of its name.
 */
#include "ostravel/metadonnees.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool contient(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Text value of a tag; nothing when absent or not text.
std::optional<std::string> tag(const json& tags, const char* key) {
    if (!tags.is_object()) return std::nullopt;
    auto it = tags.find(key);
    if (it == tags.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// ---- ISO 8601 -------------------------------------------------------------------------------

class Lecteur {
public:
    explicit Lecteur(std::string_view s) : s_(s) {}
    bool fini() const { return i_ >= s_.size(); }
    char courant() const { return fini() ? '\0' : s_[i_]; }
    bool prendre(char c) {
        // Moves only on a match, so callers can chain alternatives such as 'T', 't' or a space
        // from the same position.
        if (courant() != c) return false;
        ++i_;
        return true;
    }
    // Exactly n digits.
    std::optional<int> chiffres(size_t n) {
        // The cursor moves only once all n digits are read; a failure leaves it where it was.
        if (i_ + n > s_.size()) return std::nullopt;
        int v = 0;
        for (size_t k = 0; k < n; ++k) {
            char c = s_[i_ + k];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        i_ += n;
        return v;
    }
    // One or more digits, as a fraction of one.
    std::optional<double> fraction() {
        double v = 0, echelle = 0.1;
        size_t debut = i_;
        // Each digit weighs a tenth of the one before: "25" gives 0.2 + 0.05 = 0.25. No digit at
        // all gives nothing, which rejects "10:00:00.".
        while (!fini() && courant() >= '0' && courant() <= '9') {
            v += (courant() - '0') * echelle;
            echelle /= 10;
            ++i_;
        }
        if (i_ == debut) return std::nullopt;
        return v;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

bool bissextile(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int jours_du_mois(int y, int m) {
    static constexpr int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && bissextile(y) ? 29 : jours[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long jours_depuis_epoque(int y, int m, int d) {
    // Years are counted from March, so a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 and February month 11. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306
    // and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "+HH:MM", "+HHMM", "+HH", optionally with seconds; returns the offset in seconds.
std::optional<int> decalage(Lecteur& l) {
    // The offset must run to the end of the text, and a first colon makes the one before the
    // seconds compulsory. "+05:30" and "+0530" both give 19800, "-03" gives -10800.
    int signe = l.prendre('+') ? 1 : l.prendre('-') ? -1 : 0;
    if (signe == 0) return std::nullopt;
    auto hh = l.chiffres(2);
    if (!hh || *hh > 23) return std::nullopt;
    int mm = 0, ss = 0;
    if (!l.fini()) {
        bool deux_points = l.prendre(':');
        auto m = l.chiffres(2);
        if (!m || *m > 59) return std::nullopt;
        mm = *m;
        if (!l.fini()) {
            if (deux_points && !l.prendre(':')) return std::nullopt;
            auto s = l.chiffres(2);
            if (!s || *s > 59) return std::nullopt;
            ss = *s;
        }
    }
    if (!l.fini()) return std::nullopt;
    return signe * (*hh * 3600 + mm * 60 + ss);
}

}  // namespace

std::optional<double> instant_iso8601(std::string texte) {
    // The replacement is six characters long, so the search resumes just after it. "Z" then takes
    // the same path as any numeric offset.
    for (size_t p = texte.find('Z'); p != std::string::npos; p = texte.find('Z', p + 6)) {
        texte.replace(p, 1, "+00:00");
    }
    Lecteur l(texte);
    auto annee = l.chiffres(4);
    if (!annee) return std::nullopt;
    // A dash after the year demands one after the month: "2024-03-15" and "20240315" pass,
    // "2024-0315" does not.
    bool etendu = l.prendre('-');
    auto mois = l.chiffres(2);
    if (!mois || (etendu && !l.prendre('-'))) return std::nullopt;
    auto jour = l.chiffres(2);
    // The month range is tested before jours_du_mois, which indexes its table with m - 1.
    if (!jour || *mois < 1 || *mois > 12 || *jour < 1 || *jour > jours_du_mois(*annee, *mois)) return std::nullopt;

    int h = 0, mi = 0, s = 0;
    double frac = 0.0;
    std::optional<int> zone;
    if (!l.fini()) {
        if (!(l.prendre('T') || l.prendre('t') || l.prendre(' '))) return std::nullopt;
        auto hh = l.chiffres(2);
        if (!hh || *hh > 23) return std::nullopt;
        h = *hh;
        // Extended ("10:00:00") or basic ("100000") form, minutes and seconds optional.
        const bool heure_etendue = l.prendre(':');
        const auto chiffre_suit = [&] { return l.courant() >= '0' && l.courant() <= '9'; };
        if (heure_etendue || chiffre_suit()) {
            auto m = l.chiffres(2);
            if (!m || *m > 59) return std::nullopt;
            mi = *m;
            // The seconds must follow the form of the minutes. In "10:0030" the "30" is left over,
            // and decalage refuses it for want of a sign.
            if (heure_etendue ? l.prendre(':') : chiffre_suit()) {
                auto sec = l.chiffres(2);
                if (!sec || *sec > 59) return std::nullopt;
                s = *sec;
                if (l.prendre('.') || l.prendre(',')) {
                    auto f = l.fraction();
                    if (!f) return std::nullopt;
                    frac = *f;
                }
            }
        }
        if (!l.fini()) {
            zone = decalage(l);
            if (!zone) return std::nullopt;
        }
    }

    if (zone) {
        // The offset is subtracted to reach UTC: 12:00 at +02:00 is 43200 - 7200 = 36000 s into
        // the day. The fraction is added last, after the whole-number sum.
        long long secondes = jours_depuis_epoque(*annee, *mois, *jour) * 86400LL + h * 3600 + mi * 60 + s - *zone;
        return static_cast<double>(secondes) + frac;
    }
    // No zone: the wall-clock time of this machine's zone, daylight saving decided by the date.
    std::tm tm{};
    tm.tm_year = *annee - 1900;
    tm.tm_mon = *mois - 1;
    tm.tm_mday = *jour;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // -1 is mktime's failure value but also a real instant, one second before 1970, so it is kept
    // when the date is 31 December 1969.
    if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) {
        return std::nullopt;
    }
    return static_cast<double>(t) + frac;
}

std::vector<std::string> arguments_metadonnees(const std::string& chemin) {
    // All the container's tags are requested, since the date, encoder and model are looked up
    // there; streams give only the two named tags.
    return {"-v",  "error", "-show_entries", "format_tags:stream_tags=creation_time,handler_name",
            "-of", "json",  chemin};
}

std::string camera_du_nom(const fs::path& chemin) {
    const std::string nom = majuscules_ascii(chemin.filename().string());
    // The first matching entry wins, so a longer prefix must stand before a shorter one that
    // begins it. Entries must be written as majuscules_ascii leaves them.
    for (const auto& [prefixe, camera] : PREFIXES) {
        if (nom.starts_with(prefixe)) return std::string(camera);
    }
    return {};
}

namespace {

// A capture date worth preferring: after the first day of 1990 (no camera of ours is older;
// a zeroed clock gives 1970 or 1904) and not more than a day ahead of this machine's clock.
bool date_plausible(double instant) {
    constexpr double DEBUT_1990 = 631152000.0;
    return instant >= DEBUT_1990 && instant <= static_cast<double>(std::time(nullptr)) + 86400.0;
}

std::optional<double> date_du_fichier(const fs::path& chemin) {
    struct stat st {};
    if (::stat(chemin.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

// Model name of the Panasonic XML tag: the first "<ModelName>…</ModelName>" with no "<" inside.
std::optional<std::string> modele_panasonic(const std::string& xml) {
    static constexpr std::string_view ouvre = "<ModelName>";
    static constexpr std::string_view ferme = "</ModelName>";
    // An empty element is passed over and the search goes on:
    // "<ModelName></ModelName><ModelName>AB</ModelName>" gives "AB". With no "<" after an opening
    // tag, no later one can match either.
    for (size_t p = xml.find(ouvre); p != std::string::npos; p = xml.find(ouvre, p + 1)) {
        size_t debut = p + ouvre.size();
        size_t fin = xml.find('<', debut);
        if (fin == std::string::npos) return std::nullopt;
        if (fin > debut && std::string_view(xml).substr(fin).starts_with(ferme)) return xml.substr(debut, fin - debut);
    }
    return std::nullopt;
}

std::string camera_panasonic(const std::string& modele) {
    const std::string nom = sans_blancs(modele);
    // The table is matched on the whole name. A model it lacks loses its "DC-" if it has one, so
    // "DC-X" becomes "X", and is otherwise returned as it is.
    for (const auto& [m, camera] : MODELES) {
        if (nom == m) return std::string(camera);
    }
    return nom.starts_with("DC-") ? nom.substr(3) : nom;
}

bool nomme_un_drone(const std::string& encodeur) {
    const std::string e = minuscules_ascii(encodeur);
    if (!contient(e, "dji")) return false;
    bool famille = std::any_of(DRONES_DJI.begin(), DRONES_DJI.end(), [&](auto w) { return contient(e, w); });
    bool main = std::any_of(MAINS_DJI.begin(), MAINS_DJI.end(), [&](auto w) { return contient(e, w); });
    // A hand-held word overrules a drone word when the encoder contains both.
    return famille && !main;
}

// DJI's hand-held cameras also name tracks "DJI …" (an Osmo Action 3 writes "DJI meta"), so
// a track name alone must not make a drone of a clip whose encoder names a hand-held model.
bool nomme_une_camera_a_main(const std::string& encodeur) {
    const std::string e = minuscules_ascii(encodeur);
    return contient(e, "dji") &&
           std::any_of(MAINS_DJI.begin(), MAINS_DJI.end(), [&](auto w) { return contient(e, w); });
}

}  // namespace

Metadonnees metadonnees_depuis_json(const std::string& texte_json, const fs::path& chemin) {
    // Text that is not valid JSON gives a discarded value, not an exception. It is replaced by an
    // empty object, so the file's own date and name still serve.
    json doc = json::parse(texte_json, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) doc = json::object();

    json format_tags = json::object();
    if (auto f = doc.find("format"); f != doc.end() && f->is_object()) {
        if (auto t = f->find("tags"); t != f->end() && t->is_object()) format_tags = *t;
    }
    std::vector<json> stream_tags;
    if (auto s = doc.find("streams"); s != doc.end() && s->is_array()) {
        for (const json& stream : *s) {
            if (!stream.is_object()) continue;
            auto t = stream.find("tags");
            stream_tags.push_back(t != stream.end() && t->is_object() ? *t : json::object());
        }
    }

    Metadonnees m;

    if (auto capture = tag(format_tags, SOURCE_DATE_APPLE)) {
        // An implausible date here leaves m.date empty, which lets the creation_time tags have
        // their turn.
        if (auto instant = instant_iso8601(*capture); instant && date_plausible(*instant)) {
            m.date = instant;
            m.source_date = SOURCE_DATE_APPLE;
        }
    }
    // The container's own tag comes first, then those of the streams in order; the first one that
    // parses is kept, so a malformed value does not stop the search.
    std::vector<std::string> candidats;
    if (auto c = tag(format_tags, "creation_time")) candidats.push_back(*c);
    for (const json& t : stream_tags) {
        if (auto c = tag(t, "creation_time")) candidats.push_back(*c);
    }
    for (const std::string& c : candidats) {
        if (m.date) break;
        if (c.empty()) continue;
        if (auto instant = instant_iso8601(c)) {
            m.date = instant;
            m.source_date = SOURCE_DATE_CONTENEUR;
        }
    }
    if (!m.date) {
        m.date = date_du_fichier(chemin);
        if (m.date) m.source_date = SOURCE_DATE_FICHIER;
    }

    const std::string encodeur = tag(format_tags, "encoder").value_or("");
    const bool piste_dji = std::any_of(stream_tags.begin(), stream_tags.end(), [](const json& t) {
        return contient(tag(t, "handler_name").value_or(""), "DJI");
    });
    // A track name is enough when the encoder is absent or names no hand-held model; the encoder
    // can also settle it without any such track.
    m.drone = (piste_dji && !nomme_une_camera_a_main(encodeur)) || nomme_un_drone(encodeur);

    std::optional<std::string> modele;
    // The model in the XML outranks everything, even the drone flag. An empty model tag in the
    // last test falls through to the file name.
    if (auto xml = tag(format_tags, "com.panasonic.Semi-Pro.metadata.xml")) modele = modele_panasonic(*xml);
    if (modele) {
        m.camera = camera_panasonic(*modele);
    } else if (m.drone) {
        m.camera = "DJI";
    } else if (auto apple = tag(format_tags, "com.apple.quicktime.model"); apple && !apple->empty()) {
        m.camera = sans_blancs(*apple);
    } else {
        m.camera = camera_du_nom(chemin);
    }
    return m;
}

Metadonnees metadonnees(const std::string& chemin) {
    std::vector<std::string> commande = {fondation::find_tool("ffprobe")};
    auto args = arguments_metadonnees(chemin);
    commande.insert(commande.end(), args.begin(), args.end());
    fondation::RunResult r = fondation::run(commande);
    return metadonnees_depuis_json(r.stdout_text, chemin);
}

// This and est_drone each launch ffprobe anew; a caller that needs several values should call
// metadonnees once and keep the result.
std::optional<double> date_de_tournage(const std::string& chemin) { return metadonnees(chemin).date; }

bool est_drone(const std::string& chemin) { return metadonnees(chemin).drone; }

}  // namespace vireline::ostravel
