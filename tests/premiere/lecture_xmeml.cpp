/*
 * Reads an xmeml document back into plain sequences, clips and markers, and reports in French
 * sentences what breaks its links, timecodes or schema. The functions share no state, and an empty
 * list or string means that no problem was found. Sequence reading and link checking both start
 * from the sequences that are not nested in a clip. The schema check works on a file through
 * xmllint, whereas the reduction to the schema's vocabulary edits the tree in memory, so a reduced
 * tree has to be saved before xmllint can see it.
 */
#include "premiere/lecture_xmeml.h"

#include <map>
#include <set>
#include <tuple>

#include "ostravel/fondation/ffmpeg.h"

namespace vireline::test {

namespace {

// An absent child or a text that is not a number gives 0, so callers cannot tell a missing value
// from a real zero.
std::int64_t entier(pugi::xml_node n, const char* nom) { return n.child(nom).text().as_llong(); }

// A sequence inside a clipitem is a nested one; leaving it out keeps its clips from being counted
// as a sequence of their own.
std::vector<pugi::xml_node> sequences_hors_imbrication(const pugi::xml_document& document) {
    std::vector<pugi::xml_node> sequences;
    for (pugi::xpath_node n : document.select_nodes("//sequence[not(ancestor::clipitem)]"))
        sequences.push_back(n.node());
    return sequences;
}

// A track also holds children such as enabled and locked, which must not take up a position when
// clips are numbered.
bool est_element_de_piste(const char* nom) {
    const std::string n = nom;
    return n == "clipitem" || n == "generatoritem" || n == "transitionitem";
}

}  // namespace

std::string decoder_url(const std::string& pathurl) {
    std::string reste = pathurl;
    const std::string prefixe = "file://localhost";
    if (reste.rfind(prefixe, 0) == 0) reste = reste.substr(prefixe.size());
    std::string chemin;
    for (std::size_t i = 0; i < reste.size(); ++i) {
        // Two characters must follow the percent sign, otherwise it is copied as it is. In "a%20b"
        // the sign is at 1, "20" gives byte 32, a space, and i moves to 3 so that the loop resumes
        // at "b". Bytes are added one by one, so "%C3%A8" becomes the two UTF-8 bytes of è.
        if (reste[i] == '%' && i + 2 < reste.size()) {
            chemin += static_cast<char>(std::stoi(reste.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            chemin += reste[i];
        }
    }
    return chemin;
}

// The file addresses are gathered first because a clip may refer to its file by id alone, with the
// pathurl given elsewhere in the document.
std::vector<SequenceLue> lire_sequences(const pugi::xml_document& document) {
    std::map<std::string, std::string> urls;  // file id -> pathurl
    for (pugi::xpath_node f : document.select_nodes("//file[pathurl]")) {
        urls[f.node().attribute("id").value()] = f.node().child_value("pathurl");
    }
    std::vector<SequenceLue> lues;
    for (pugi::xml_node seq : sequences_hors_imbrication(document)) {
        SequenceLue s;
        s.nom = seq.child_value("name");
        s.timebase = static_cast<int>(entier(seq.child("rate"), "timebase"));
        s.ntsc = std::string(seq.child("rate").child_value("ntsc")) == "TRUE";
        s.duree = entier(seq, "duration");
        pugi::xml_node video = seq.child("media").child("video");
        for (pugi::xml_node t : video.children("track")) {
            (void)t;
            ++s.pistes_video;
        }
        for (pugi::xml_node t : seq.child("media").child("audio").children("track")) {
            (void)t;
            ++s.pistes_audio;
        }
        // Only the first video track supplies clips, and its transitions and generators are
        // skipped; the other tracks are merely counted above.
        pugi::xml_node v1 = video.child("track");
        for (pugi::xml_node item : v1.children("clipitem")) {
            PlanLu p;
            // An id without a known address yields an empty path instead of an error.
            p.chemin = decoder_url(urls[item.child("file").attribute("id").value()]);
            // start and end are positions in the sequence, in and out are positions in the source,
            // all counted in frames.
            p.debut = entier(item, "start");
            p.fin = entier(item, "end");
            p.entree = entier(item, "in");
            p.sortie = entier(item, "out");
            // Only the clip's first filter and that filter's first effect are searched. The value
            // is a percentage, so 50 becomes 0.5; without a speed parameter the field keeps its
            // initial value.
            for (pugi::xml_node param : item.child("filter").child("effect").children("parameter")) {
                if (std::string(param.child_value("parameterid")) == "speed") {
                    p.vitesse = param.child("value").text().as_double() / 100.0;
                }
            }
            p.etiquette = item.child("labels").child_value("label2");
            for (pugi::xml_node lien : item.children("link")) {
                // This counts the clip's links to audio items, not the tracks of the source file.
                if (std::string(lien.child_value("mediatype")) == "audio") ++p.pistes_audio;
            }
            s.plans.push_back(p);
        }
        // Only markers placed directly under the sequence are read, not those held by its clips.
        for (pugi::xml_node m : seq.children("marker")) {
            s.marqueurs.push_back({entier(m, "in"), m.child_value("name"), m.child_value("comment")});
        }
        lues.push_back(s);
    }
    return lues;
}

// Works in two passes: the first records where each identified item really stands, the second
// compares every link with that record. All places must be known beforehand, since a video clip
// can link to audio items that come later in the document.
std::vector<std::string> problemes_liens(const pugi::xml_document& document) {
    std::vector<std::string> problemes;
    for (pugi::xml_node seq : sequences_hors_imbrication(document)) {
        std::map<std::string, std::tuple<std::string, int, int>> places;  // id -> kind, track, position
        for (const char* type : {"video", "audio"}) {
            int piste = 0;
            for (pugi::xml_node t : seq.child("media").child(type).children("track")) {
                ++piste;
                int position = 0;
                for (pugi::xml_node e : t.children()) {
                    // Positions start at 1 and count transitions and generators too: in a clip, a
                    // transition and a clip, the last stands at 3. An item without an id still
                    // takes its position.
                    if (!est_element_de_piste(e.name())) continue;
                    ++position;
                    if (!e.attribute("id").empty()) places[e.attribute("id").value()] = {type, piste, position};
                }
            }
        }
        for (const auto& [id, place] : places) {
            // For the id of a transition or generator no clipitem is found; the null node has no
            // links, so nothing is reported.
            pugi::xml_node item = seq.find_node([&](pugi::xml_node n) {
                return std::string(n.name()) == "clipitem" && id == n.attribute("id").value();
            });
            bool soi = false;
            bool a_des_liens = false;
            for (pugi::xml_node lien : item.children("link")) {
                a_des_liens = true;
                const std::string cible = lien.child_value("linkclipref");
                if (cible == id) soi = true;
                const auto trouve = places.find(cible);
                if (trouve == places.end()) continue;  // an item of a nested sequence
                const auto attendu = std::make_tuple(std::string(lien.child_value("mediatype")),
                                                     static_cast<int>(entier(lien, "trackindex")),
                                                     static_cast<int>(entier(lien, "clipindex")));
                if (attendu != trouve->second) {
                    problemes.push_back(id + " → " + cible + " : lien (" + std::get<0>(attendu) + ", piste " +
                                        std::to_string(std::get<1>(attendu)) + ", position " +
                                        std::to_string(std::get<2>(attendu)) + ") mais l'élément est en position " +
                                        std::to_string(std::get<2>(trouve->second)) + " de la piste " +
                                        std::to_string(std::get<1>(trouve->second)));
                }
            }
            // A clip without links is accepted, but once it has some, one of them must point to
            // the clip itself.
            if (a_des_liens && !soi) problemes.push_back(id + " ne se lie pas à lui-même");
        }
    }
    return problemes;
}

std::vector<std::string> problemes_temps(const pugi::xml_document& document) {
    std::vector<std::string> problemes;
    for (pugi::xpath_node r : document.select_nodes("//rate")) {
        const int base = static_cast<int>(entier(r.node(), "timebase"));
        const bool ntsc = std::string(r.node().child_value("ntsc")) == "TRUE";
        // NTSC slows a nominal rate by 1000/1001, giving 23.976, 29.97 or 59.94 from these three
        // bases; with 25, for example, the flag is reported.
        if (ntsc && base != 24 && base != 30 && base != 60)
            problemes.push_back("NTSC sur une base " + std::to_string(base));
    }
    for (pugi::xpath_node t : document.select_nodes("//timecode")) {
        const pugi::xml_node tc = t.node();
        const int base = static_cast<int>(entier(tc.child("rate"), "timebase"));
        std::string texte = tc.child_value("string");
        // Drop-frame timecodes use a semicolon as separator; turning it into a colon lets one
        // pattern read both forms.
        for (char& c : texte)
            if (c == ';') c = ':';
        int hh = 0, mm = 0, ss = 0, ff = 0;
        if (std::sscanf(texte.c_str(), "%d:%d:%d:%d", &hh, &mm, &ss, &ff) != 4) {
            problemes.push_back("timecode illisible : " + texte);
            continue;
        }
        // This counts as if no number were skipped: 01:00:10:05 at 25 gives 3610 × 25 + 5 = 90255.
        std::int64_t image = (static_cast<std::int64_t>(hh * 60 + mm) * 60 + ss) * base + ff;
        if (std::string(tc.child_value("displayformat")) == "DF") {
            const std::int64_t minutes = hh * 60 + mm;
            // Drop-frame skips 2 numbers at base 30, or 4 at base 60, every minute except each
            // tenth one. For 01:00:00;00 at 30 that is 108000 − 2 × (60 − 6) = 107892.
            image -= 2 * (base / 30) * (minutes - minutes / 10);
        }
        if (image != entier(tc, "frame")) {
            problemes.push_back("timecode " + std::string(tc.child_value("string")) + " : frame " +
                                std::to_string(entier(tc, "frame")) + " au lieu de " + std::to_string(image));
        }
    }
    // Files mentioned by id alone have no pathurl and are not selected, so only full descriptions
    // must carry a timecode.
    for (pugi::xpath_node f : document.select_nodes("//file[pathurl]")) {
        if (!f.node().child("timecode"))
            problemes.push_back(std::string("fichier sans timecode : ") + f.node().child_value("name"));
    }
    return problemes;
}

std::filesystem::path schema_xmeml() {
    return std::filesystem::path(VIRELINE_TESTS_PREMIERE_DIR) / "xmeml_vireline.xsd";
}

std::string erreurs_schema(const std::filesystem::path& xml) {
    const auto resultat =
        ostravel::fondation::run({"xmllint", "--noout", "--schema", schema_xmeml().string(), xml.string()});
    if (resultat.returncode == 0) return {};
    // A failure without any message still returns a text, because an empty string would mean that
    // the file is valid.
    return resultat.stderr_text.empty() ? "xmllint : statut " + std::to_string(resultat.returncode)
                                        : resultat.stderr_text;
}

// Edits the tree in place, from the given node down. An element that is not in the list goes with
// its whole content, so nothing known inside it is kept.
void reduire_au_schema(pugi::xml_node noeud) {
    // clang-format off
    static const std::set<std::string> connus = {
        "xmeml", "project", "children", "bin", "clip", "sequence", "duration", "rate", "timebase", "ntsc", "name",
        "media", "video", "audio", "format", "samplecharacteristics", "width", "height", "anamorphic",
        "pixelaspectratio", "fielddominance", "depth", "samplerate", "track", "clipitem", "enabled", "locked",
        "masterclipid", "start", "end", "in", "out", "file", "pathurl", "timecode", "string", "frame",
        "displayformat", "channelcount", "sourcetrack", "mediatype", "trackindex", "filter", "effect", "effectid",
        "effectcategory", "effecttype", "parameter", "parameterid", "value", "link", "linkclipref", "clipindex",
        "groupindex", "labels", "label2", "marker", "comment"};
    // clang-format on
    for (pugi::xml_attribute a = noeud.first_attribute(); a;) {
        // The next attribute is taken before the removal, which makes the current handle unusable;
        // the loop over the children does the same.
        pugi::xml_attribute suivant = a.next_attribute();
        if (std::string(a.name()) != "id" && std::string(a.name()) != "version") noeud.remove_attribute(a);
        a = suivant;
    }
    for (pugi::xml_node c = noeud.first_child(); c;) {
        pugi::xml_node suivant = c.next_sibling();
        const std::string nom = c.name();
        // Besides unknown names, two known ones are removed by context: a marker inside a clip,
        // and a clip that contains a nested sequence. Text nodes stay, so the values of the kept
        // elements are intact.
        if (c.type() == pugi::node_element &&
            (!connus.count(nom) || (std::string(noeud.name()) == "clipitem" && nom == "marker") ||
             (nom == "clipitem" && c.child("sequence")))) {
            noeud.remove_child(c);
        } else if (c.type() == pugi::node_element) {
            reduire_au_schema(c);
        }
        c = suivant;
    }
}

}  // namespace vireline::test
