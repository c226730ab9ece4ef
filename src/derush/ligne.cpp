#include "derush/ligne.h"

#include <algorithm>

namespace vireline::derush {

using nlohmann::json;

namespace {

template <typename T>
void put(json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

template <typename T>
void get(const json& j, const char* key, std::optional<T>& value) {
    auto it = j.find(key);
    if (it != j.end() && !it->is_null()) value = it->get<T>();
}

}  // namespace

json to_json(const LigneAnalyse& r) {
    json j = {{"path", r.path},           {"duration", r.duration}, {"error", r.error},
              {"sharpness", r.sharpness}, {"motion", r.motion},     {"brightness", r.brightness},
              {"composite", r.composite}, {"category", r.category}};
    put(j, "personnes", r.personnes);
    put(j, "empreinte", r.empreinte);
    put(j, "silhouettes", r.silhouettes);
    put(j, "etiquettes", r.etiquettes);
    put(j, "date", r.date);
    put(j, "source_date", r.source_date);
    put(j, "camera", r.camera);
    put(j, "drone", r.drone);
    put(j, "face_camera", r.face_camera);
    put(j, "note_contenu", r.note_contenu);
    put(j, "visage", r.visage);
    put(j, "sourires", r.sourires);
    put(j, "regards", r.regards);
    put(j, "yeux_fermes", r.yeux_fermes);
    put(j, "bras_leves", r.bras_leves);
    put(j, "contenu_erreur", r.contenu_erreur);
    put(j, "sequence", r.sequence);
    put(j, "broll", r.broll);
    put(j, "dossier", r.dossier);
    put(j, "dossier_camera", r.dossier_camera);
    put(j, "illisible", r.illisible);
    return j;
}

LigneAnalyse ligne_from_json(const json& j) {
    LigneAnalyse r;
    r.path = j.value("path", "");
    r.duration = j.value("duration", 0.0);
    r.error = j.value("error", "");
    r.sharpness = j.value("sharpness", 0.0);
    r.motion = j.value("motion", 0.0);
    r.brightness = j.value("brightness", 0.0);
    r.composite = j.value("composite", 0.0);
    r.category = j.value("category", "");
    get(j, "personnes", r.personnes);
    get(j, "empreinte", r.empreinte);
    get(j, "silhouettes", r.silhouettes);
    get(j, "etiquettes", r.etiquettes);
    get(j, "date", r.date);
    get(j, "source_date", r.source_date);
    get(j, "camera", r.camera);
    get(j, "drone", r.drone);
    get(j, "face_camera", r.face_camera);
    get(j, "note_contenu", r.note_contenu);
    get(j, "visage", r.visage);
    get(j, "sourires", r.sourires);
    get(j, "regards", r.regards);
    get(j, "yeux_fermes", r.yeux_fermes);
    get(j, "bras_leves", r.bras_leves);
    get(j, "contenu_erreur", r.contenu_erreur);
    get(j, "sequence", r.sequence);
    get(j, "broll", r.broll);
    get(j, "dossier", r.dossier);
    get(j, "dossier_camera", r.dossier_camera);
    get(j, "illisible", r.illisible);
    return r;
}

std::string premiere_ligne(const std::string& message, size_t max_chars) {
    std::string line = message.substr(0, message.find_first_of("\r\n"));
    size_t chars = 0;
    size_t i = 0;
    while (i < line.size() && chars < max_chars) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        size_t j = 1;
        while (j < len && i + j < line.size() && (static_cast<unsigned char>(line[i + j]) & 0xC0) == 0x80) ++j;
        i += j;
        ++chars;
    }
    return line.substr(0, i);
}

void trier_lignes(std::vector<LigneAnalyse>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const LigneAnalyse& a, const LigneAnalyse& b) {
        if (a.composite != b.composite) return a.composite > b.composite;
        return a.path < b.path;  // byte order of UTF-8 is code-point order
    });
}

}  // namespace vireline::derush
