/*
 * Converts an analysis row to and from JSON, sorts rows, and cuts error messages down to one short
 * line. The two conversions must use the same key strings: a field added to one and not to the
 * other is lost on the way. Optional fields go through `mettre` and `lire`, so an absent value
 * travels as a missing key. `motif_echec` chooses which lines of a message to keep and leaves the
 * length limit to `premiere_ligne`.
 */
#include "derush/ligne.h"

#include <algorithm>

namespace vireline::derush {

using nlohmann::json;

namespace {

template <typename T>
void mettre(json& j, const char* key, const std::optional<T>& value) {
    // An absent value writes no key at all, not a null.
    if (value) j[key] = *value;
}

template <typename T>
void lire(const json& j, const char* key, std::optional<T>& value) {
    auto it = j.find(key);
    // Null counts as absent and leaves `value` as it was; a value of the wrong type makes `get`
    // throw.
    if (it != j.end() && !it->is_null()) value = it->get<T>();
}

}  // namespace

json ligne_en_json(const LigneAnalyse& r) {
    // These eight keys are written for every row, even when empty or zero; the ones after them
    // appear only when set.
    json j = {{"path", r.path},           {"duration", r.duration}, {"error", r.error},
              {"sharpness", r.sharpness}, {"motion", r.motion},     {"brightness", r.brightness},
              {"composite", r.composite}, {"category", r.category}};
    mettre(j, "motif_rejet", r.motif_rejet);
    mettre(j, "personnes", r.personnes);
    mettre(j, "empreinte", r.empreinte);
    mettre(j, "silhouettes", r.silhouettes);
    mettre(j, "etiquettes", r.etiquettes);
    mettre(j, "date", r.date);
    mettre(j, "source_date", r.source_date);
    mettre(j, "camera", r.camera);
    mettre(j, "drone", r.drone);
    mettre(j, "face_camera", r.face_camera);
    mettre(j, "note_contenu", r.note_contenu);
    mettre(j, "visage", r.visage);
    mettre(j, "sourires", r.sourires);
    mettre(j, "regards", r.regards);
    mettre(j, "yeux_fermes", r.yeux_fermes);
    mettre(j, "bras_leves", r.bras_leves);
    mettre(j, "contenu_erreur", r.contenu_erreur);
    mettre(j, "sequence", r.sequence);
    mettre(j, "broll", r.broll);
    mettre(j, "dossier", r.dossier);
    mettre(j, "dossier_camera", r.dossier_camera);
    mettre(j, "illisible", r.illisible);
    return j;
}

LigneAnalyse ligne_de_json(const json& j) {
    LigneAnalyse r;
    // The default covers a missing key only. A null or a value of the wrong type raises an
    // exception here, whereas the optional fields below take null as absent.
    r.path = j.value("path", "");
    r.duration = j.value("duration", 0.0);
    r.error = j.value("error", "");
    r.sharpness = j.value("sharpness", 0.0);
    r.motion = j.value("motion", 0.0);
    r.brightness = j.value("brightness", 0.0);
    r.composite = j.value("composite", 0.0);
    r.category = j.value("category", "");
    lire(j, "motif_rejet", r.motif_rejet);
    lire(j, "personnes", r.personnes);
    lire(j, "empreinte", r.empreinte);
    lire(j, "silhouettes", r.silhouettes);
    lire(j, "etiquettes", r.etiquettes);
    lire(j, "date", r.date);
    lire(j, "source_date", r.source_date);
    lire(j, "camera", r.camera);
    lire(j, "drone", r.drone);
    lire(j, "face_camera", r.face_camera);
    lire(j, "note_contenu", r.note_contenu);
    lire(j, "visage", r.visage);
    lire(j, "sourires", r.sourires);
    lire(j, "regards", r.regards);
    lire(j, "yeux_fermes", r.yeux_fermes);
    lire(j, "bras_leves", r.bras_leves);
    lire(j, "contenu_erreur", r.contenu_erreur);
    lire(j, "sequence", r.sequence);
    lire(j, "broll", r.broll);
    lire(j, "dossier", r.dossier);
    lire(j, "dossier_camera", r.dossier_camera);
    lire(j, "illisible", r.illisible);
    return r;
}

std::string premiere_ligne(const std::string& message, size_t max_chars) {
    std::string line = message.substr(0, message.find_first_of("\r\n"));
    size_t chars = 0;
    size_t i = 0;
    while (i < line.size() && chars < max_chars) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The lead byte gives the length of the UTF-8 sequence: "é" is C3 A9, and C3 shifted right
        // by 5 is 6, hence 2 bytes. A byte that cannot lead a sequence counts as one character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // Starting at 1 guarantees progress on malformed text, and the loop takes only real
        // continuation bytes, so a sequence cut short does not swallow the character after it.
        size_t j = 1;
        while (j < len && i + j < line.size() && (static_cast<unsigned char>(line[i + j]) & 0xC0) == 0x80) ++j;
        i += j;
        ++chars;
    }
    // The cut falls between characters: "été" limited to 2 gives "ét", which is 3 bytes.
    return line.substr(0, i);
}

std::string motif_echec(const std::string& message, size_t max_chars) {
    const size_t fin_premiere = message.find_first_of("\r\n");
    std::string first = message.substr(0, fin_premiere);
    // Only a first line ending in ":" announces a detail further down; any other message is
    // reduced to its first line.
    if (fin_premiere == std::string::npos || first.empty() || first.back() != ':') {
        return premiere_ligne(message, max_chars);
    }
    // ffprobe and ffmpeg end their diagnostics with the line that names the fault.
    const size_t fin = message.find_last_not_of(" \t\r\n");
    const size_t debut = message.find_last_of("\r\n", fin) + 1;
    // When nothing but blanks follows the first line, the last text found is that line itself, and
    // joining would repeat it.
    if (fin == std::string::npos || debut <= fin_premiere) return premiere_ligne(message, max_chars);
    // "Échec :", "foo" and "bar" on three lines give "Échec : bar"; the lines in between are
    // dropped.
    return premiere_ligne(first + " " + message.substr(debut, fin + 1 - debut), max_chars);
}

void trier_lignes(std::vector<LigneAnalyse>& rows) {
    // Highest `composite` first, then by path, so that equal scores come out in the same order
    // whatever the input order was.
    std::stable_sort(rows.begin(), rows.end(), [](const LigneAnalyse& a, const LigneAnalyse& b) {
        if (a.composite != b.composite) return a.composite > b.composite;
        return a.path < b.path;  // byte order of UTF-8 is code-point order
    });
}

}  // namespace vireline::derush
