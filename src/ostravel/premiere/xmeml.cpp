/*
 * Builds an xmeml tree with pugixml and turns it into text. The constructor lays down the project,
 * under which chutier and sequence add bins and sequences in the order they are called. placer
 * turns plans, given in seconds of the rush, into frames laid end to end, and sequence writes a
 * linked group of video and audio items for each. Two things tie the calls together: a table of
 * files, so that a rush is described in full once and then named by id, and master clip ids
 * derived from the path alone.
 */
#include "ostravel/premiere/xmeml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "ostravel/premiere/texte_xml.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::premiere {

namespace fs = std::filesystem;

namespace {

// The speed in percent, rounded to 3 decimals, always with a decimal point ("50.0").
std::string pourcentage(double vitesse) {
    // The factor 1000 around the rounding keeps three decimals: 0.5 gives 50 and 1/3 gives 33.333.
    const double valeur = std::round(vitesse * 100.0 * 1000.0) / 1000.0;
    char tampon[32];
    // to_chars ignores the locale, so the separator is a point even where the system uses a comma.
    // It writes the shortest form, "50" for 50.0, hence the ".0" added below.
    const auto resultat = std::to_chars(tampon, tampon + sizeof tampon, valeur);
    std::string texte(tampon, resultat.ptr);
    if (texte.find_first_of(".e") == std::string::npos) texte += ".0";
    return texte;
}

pugi::xml_node enfant(pugi::xml_node parent, const char* nom) { return parent.append_child(nom); }

// Callers pass raw names: forbidden characters are removed here and pugixml escapes the markup
// ones when it saves.
void texte(pugi::xml_node parent, const char* nom, const std::string& valeur) {
    parent.append_child(nom).text().set(texte_xml(valeur).c_str());
}

// The cast settles which pugixml overload is used, whatever type std::int64_t is on the platform.
void nombre(pugi::xml_node parent, const char* nom, std::int64_t valeur) {
    parent.append_child(nom).text().set(static_cast<long long>(valeur));
}

// xmeml gives a rate as a whole timebase and a flag: 30 with ntsc TRUE means 30000/1001 frames a
// second.
void taux(pugi::xml_node parent, double cadence) {
    const BaseTemps base = base_temps(cadence);
    pugi::xml_node rate = enfant(parent, "rate");
    nombre(rate, "timebase", base.timebase);
    texte(rate, "ntsc", base.ntsc ? "TRUE" : "FALSE");
}

// `cadence` is the rate the timecode counts in: the rush's own for a media file, the timeline's
// for a sequence.
void timecode(pugi::xml_node parent, double cadence, const Timecode& tc) {
    pugi::xml_node n = enfant(parent, "timecode");
    taux(n, cadence);
    texte(n, "string", tc.texte);
    nombre(n, "frame", tc.image);
    texte(n, "displayformat", tc.drop_frame ? "DF" : "NDF");
}

// Square pixels and no field order are written for every rush and sequence; only the rate and the
// size vary.
void caracteristiques_video(pugi::xml_node parent, double cadence, int largeur, int hauteur) {
    pugi::xml_node sc = enfant(parent, "samplecharacteristics");
    taux(sc, cadence);
    nombre(sc, "width", largeur);
    nombre(sc, "height", hauteur);
    texte(sc, "anamorphic", "FALSE");
    texte(sc, "pixelaspectratio", "square");
    texte(sc, "fielddominance", "none");
}

// Called once the items of a track are in, so these two flags come after them.
void piste_fin(pugi::xml_node piste) {
    texte(piste, "enabled", "TRUE");
    texte(piste, "locked", "FALSE");
}

std::string nom_fichier(const std::string& chemin) { return fs::path(chemin).filename().string(); }

}  // namespace

// Bins, plans and markers all round through here, so equal times fall on equal frames.
std::int64_t images(double secondes, double cadence) { return resolve::seconds_to_frames(secondes, cadence); }

// Lays the plans end to end from frame 0, each starting where the one before ends. In and out
// points are counted in timeline frames after the speed change: at 25 fps and speed 0.5, 1 s to 3
// s of the rush become in 50 and out 150, so 100 frames on the timeline.
std::vector<PlanPlace> placer(const std::vector<Plan>& plans, double cadence) {
    std::vector<PlanPlace> places;
    places.reserve(plans.size());
    std::int64_t position = 0;
    for (const Plan& plan : plans) {
        // A speed of zero or less counts as normal speed. sequence applies the same rule, and the
        // two must agree or an item's duration would not match its in and out points.
        const double vitesse = plan.vitesse > 0.0 ? plan.vitesse : 1.0;
        PlanPlace place;
        place.entree = images(plan.entree / vitesse, cadence);
        // Every plan keeps at least one frame, even when both its ends round to the same one.
        place.sortie = std::max(place.entree + 1, images(plan.sortie / vitesse, cadence));
        place.debut = position;
        // The length comes from the rounded in and out points, not from a rounded duration, so end
        // minus start equals out minus in exactly.
        place.fin = position + place.sortie - place.entree;
        position = place.fin;
        places.push_back(place);
    }
    return places;
}

// A 64-bit FNV-1a hash of the path's bytes; the unsigned product wraps round by definition. The
// same path gives the same key wherever it is asked for, so bins and sequences agree on a master
// clip without a shared table. Two spellings of one path give two keys.
std::string cle_rush(const std::string& chemin) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : chemin) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return std::to_string(h);
}

Xmeml::Xmeml(const std::string& projet, double cadence, int largeur, int hauteur)
    : document_(std::make_unique<pugi::xml_document>()), cadence_(cadence), largeur_(largeur), hauteur_(hauteur) {
    pugi::xml_node declaration = document_->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    document_->append_child(pugi::node_doctype).set_value("xmeml");
    pugi::xml_node racine = document_->append_child("xmeml");
    racine.append_attribute("version") = "4";
    pugi::xml_node projet_noeud = enfant(racine, "project");
    texte(projet_noeud, "name", projet);
    // chutier and sequence find this node by name, through xmeml, project and children; moving or
    // renaming it here means changing them too.
    enfant(projet_noeud, "children");
}

// Defined here, where pugixml is included: the unique_ptr needs the complete document type to
// delete it.
Xmeml::~Xmeml() = default;

// One counter serves every prefix, so a number is never used twice in a document: "sequence-7" may
// be followed by "clipitem-8".
std::string Xmeml::nouvel_id(const std::string& prefixe) { return prefixe + "-" + std::to_string(++compteur_); }

// The first mention of a rush writes its whole description and records its id; later ones write a
// file element with that id and nothing else. With the bins added first, the full descriptions of
// their rushes stand there and the sequences refer back to them.
void Xmeml::ajouter_fichier(pugi::xml_node parent, const std::string& chemin, const InfosMedia& infos) {
    pugi::xml_node fichier = enfant(parent, "file");
    const auto deja = fichiers_.find(chemin);
    if (deja != fichiers_.end()) {
        fichier.append_attribute("id") = deja->second.c_str();
        return;
    }
    const std::string id = nouvel_id("file");
    fichiers_.emplace(chemin, id);
    fichier.append_attribute("id") = id.c_str();
    texte(fichier, "name", nom_fichier(chemin));
    texte(fichier, "pathurl", url_fichier(chemin));
    // A file counts in its own frames at its own rate, unlike the clip items, which count in the
    // timeline's.
    taux(fichier, infos.fps);
    nombre(fichier, "duration", infos.images);
    timecode(fichier, infos.fps, infos.timecode);
    pugi::xml_node media = enfant(fichier, "media");
    caracteristiques_video(enfant(media, "video"), infos.fps, infos.largeur, infos.hauteur);
    if (infos.canaux > 0) {
        pugi::xml_node audio = enfant(media, "audio");
        pugi::xml_node sc = enfant(audio, "samplecharacteristics");
        nombre(sc, "depth", 16);
        nombre(sc, "samplerate", infos.frequence);
        nombre(audio, "channelcount", infos.canaux);
    }
}

// Rushes without an entry in `infos` are passed over silently, whereas sequence throws for them.
// Each master clip holds one video item, and its file element is what describes the sound.
void Xmeml::chutier(const std::string& nom, const std::vector<std::string>& chemins,
                    const std::map<std::string, InfosMedia>& infos, const std::string& etiquette) {
    pugi::xml_node bin = enfant(document_->child("xmeml").child("project").child("children"), "bin");
    texte(bin, "name", nom);
    pugi::xml_node enfants = enfant(bin, "children");
    for (const std::string& chemin : chemins) {
        const auto info = infos.find(chemin);
        if (info == infos.end()) continue;
        pugi::xml_node clip = enfant(enfants, "clip");
        // sequence builds its masterclipid in the same way; the two must be made from the same
        // path string to match.
        clip.append_attribute("id") = ("masterclip-" + cle_rush(chemin)).c_str();
        texte(clip, "name", nom_fichier(chemin));
        nombre(clip, "duration", images(info->second.duree, cadence_));
        taux(clip, cadence_);
        pugi::xml_node item = enfant(enfant(enfant(clip, "media"), "video"), "track").append_child("clipitem");
        item.append_attribute("id") = nouvel_id("clipitem").c_str();
        texte(item, "name", nom_fichier(chemin));
        ajouter_fichier(item, chemin, info->second);
        if (!etiquette.empty()) texte(enfant(clip, "labels"), "label2", etiquette);
    }
}

// Adds one sequence and returns its length in frames. Plans go on the first video track, and each
// channel of a rush on the audio track of the same number. An empty plan list gives a sequence of
// length 0, and an empty `image_bandes` leaves out the upper video tracks.
std::int64_t Xmeml::sequence(const std::string& nom, const std::vector<Plan>& plans,
                             const std::vector<Marqueur>& marqueurs, const std::map<std::string, InfosMedia>& infos,
                             const fs::path& image_bandes) {
    const std::vector<PlanPlace> places = placer(plans, cadence_);
    const std::int64_t longueur = places.empty() ? 0 : places.back().fin;

    pugi::xml_node seq = enfant(document_->child("xmeml").child("project").child("children"), "sequence");
    seq.append_attribute("id") = nouvel_id("sequence").c_str();
    nombre(seq, "duration", longueur);
    taux(seq, cadence_);
    texte(seq, "name", nom);
    pugi::xml_node media = enfant(seq, "media");
    pugi::xml_node video = enfant(media, "video");
    caracteristiques_video(enfant(video, "format"), cadence_, largeur_, hauteur_);
    pugi::xml_node v1 = enfant(video, "track");

    int pistes_audio = 1;
    // This pass comes before any item is written: it finds how many audio tracks are needed, at
    // least one even when every rush is mute, and it makes sure that infos.at below finds each
    // rush.
    for (const Plan& plan : plans) {
        const auto info = infos.find(plan.chemin);
        if (info == infos.end()) throw std::logic_error("Rush sans informations : " + plan.chemin);
        pistes_audio = std::max(pistes_audio, info->second.canaux);
    }
    pugi::xml_node audio = enfant(media, "audio");
    pugi::xml_node format_audio = enfant(enfant(audio, "format"), "samplecharacteristics");
    nombre(format_audio, "depth", 16);
    nombre(format_audio, "samplerate", 48000);
    std::vector<pugi::xml_node> pistes;
    for (int c = 0; c < pistes_audio; ++c) pistes.push_back(enfant(audio, "track"));
    std::vector<int> elements_par_piste(static_cast<std::size_t>(pistes_audio), 0);

    for (std::size_t k = 0; k < plans.size(); ++k) {
        const Plan& plan = plans[k];
        const PlanPlace& place = places[k];
        const InfosMedia& info = infos.at(plan.chemin);
        const double vitesse = plan.vitesse > 0.0 ? plan.vitesse : 1.0;
        // Speeds are floating-point values, so a difference up to 0.000001 still counts as normal
        // speed and gets no filter.
        const bool ralenti = std::fabs(vitesse - 1.0) > 0.000001;

        struct Element {
            pugi::xml_node noeud;
            std::string id;
            int piste;     // 1-based
            int position;  // 1-based among the items of its own track
        };
        // All the items of a plan are created and given their ids before any is filled in, because
        // each lists links to the whole group, itself included. The video item has to know the ids
        // of audio items that follow it.
        std::vector<Element> elements;
        elements.push_back({v1.append_child("clipitem"), nouvel_id("clipitem"), 1, static_cast<int>(k) + 1});
        for (int c = 1; c <= info.canaux; ++c) {
            // Positions are counted per audio track, since a mute rush adds nothing there. After a
            // mute first plan, a stereo second plan has clipindex 2 on video but 1 on both audio
            // tracks.
            const int position = ++elements_par_piste[static_cast<std::size_t>(c - 1)];
            elements.push_back(
                {pistes[static_cast<std::size_t>(c - 1)].append_child("clipitem"), nouvel_id("clipitem"), c, position});
        }
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const bool est_video = e == 0;
            pugi::xml_node item = elements[e].noeud;
            item.append_attribute("id") = elements[e].id.c_str();
            texte(item, "masterclipid", "masterclip-" + cle_rush(plan.chemin));
            texte(item, "name", nom_fichier(plan.chemin));
            texte(item, "enabled", "TRUE");
            // The length of the whole rush at this speed, in timeline frames, the scale in which
            // in and out are given: 10 s at speed 0.5 and 25 fps give 500.
            nombre(item, "duration", images(info.duree / vitesse, cadence_));
            taux(item, cadence_);
            nombre(item, "start", place.debut);
            nombre(item, "end", place.fin);
            nombre(item, "in", place.entree);
            nombre(item, "out", place.sortie);
            ajouter_fichier(item, plan.chemin, info);
            if (!est_video) {
                pugi::xml_node source = enfant(item, "sourcetrack");
                texte(source, "mediatype", "audio");
                nombre(source, "trackindex", elements[e].piste);
            }
            // The filter goes on the video item and on each audio item, so picture and sound keep
            // the same speed. The frame positions above already allow for it.
            if (ralenti) {
                pugi::xml_node effet = enfant(enfant(item, "filter"), "effect");
                texte(effet, "name", "Time Remap");
                texte(effet, "effectid", "timeremap");
                texte(effet, "effectcategory", "motion");
                texte(effet, "effecttype", "motion");
                texte(effet, "mediatype", est_video ? "video" : "audio");
                const std::pair<const char*, std::string> parametres[] = {{"variablespeed", "0"},
                                                                          {"speed", pourcentage(vitesse)},
                                                                          {"reverse", "FALSE"},
                                                                          {"frameblending", "FALSE"}};
                for (const auto& [id, valeur] : parametres) {
                    pugi::xml_node p = enfant(effet, "parameter");
                    texte(p, "parameterid", id);
                    texte(p, "name", id);
                    texte(p, "value", valeur);
                }
            }
            for (std::size_t l = 0; l < elements.size(); ++l) {
                pugi::xml_node lien = enfant(item, "link");
                texte(lien, "linkclipref", elements[l].id);
                texte(lien, "mediatype", l == 0 ? "video" : "audio");
                nombre(lien, "trackindex", elements[l].piste);
                nombre(lien, "clipindex", elements[l].position);
                // Premiere groups the sound of one clip: every audio link carries its group.
                if (l != 0) nombre(lien, "groupindex", 1);
            }
            if (!plan.etiquette.empty()) texte(enfant(item, "labels"), "label2", plan.etiquette);
        }
    }
    piste_fin(v1);

    if (!image_bandes.empty()) {
        // A track's number is its rank among the track elements, so three empty ones are needed to
        // put the picture on the fifth.
        for (int v = 2; v <= 4; ++v) piste_fin(enfant(video, "track"));
        pugi::xml_node v5 = enfant(video, "track");
        pugi::xml_node item = enfant(v5, "clipitem");
        item.append_attribute("id") = nouvel_id("clipitem").c_str();
        const std::string nom_image = image_bandes.filename().string();
        texte(item, "masterclipid", "masterclip-" + cle_rush(image_bandes.string()));
        texte(item, "name", nom_image);
        texte(item, "enabled", "TRUE");
        nombre(item, "duration", longueur);
        taux(item, cadence_);
        nombre(item, "start", 0);
        nombre(item, "end", longueur);
        nombre(item, "in", 0);
        nombre(item, "out", longueur);
        // The picture has no InfosMedia, so its file element is written by hand, with the
        // sequence's own rate, length and size.
        pugi::xml_node fichier = enfant(item, "file");
        fichier.append_attribute("id") = nouvel_id("file").c_str();
        texte(fichier, "name", nom_image);
        texte(fichier, "pathurl", url_fichier(image_bandes.string()));
        taux(fichier, cadence_);
        nombre(fichier, "duration", longueur);
        timecode(fichier, cadence_, Timecode{});
        caracteristiques_video(enfant(enfant(fichier, "media"), "video"), cadence_, largeur_, hauteur_);
        piste_fin(v5);
    }
    // Closed only after the last plan, since any plan may still add items to these tracks.
    for (pugi::xml_node piste : pistes) piste_fin(piste);

    Timecode zero;
    const BaseTemps base = base_temps(cadence_);
    // Drop-frame counting applies to 29.97 and 59.94, that is an ntsc timebase of 30 or 60. An
    // ntsc timebase of 24 keeps the default Timecode.
    if (base.ntsc && base.timebase % 30 == 0) zero = *lire_timecode("00;00;00;00", base);
    timecode(seq, cadence_, zero);
    for (const Marqueur& m : marqueurs) {
        pugi::xml_node marqueur = enfant(seq, "marker");
        texte(marqueur, "comment", m.commentaire);
        texte(marqueur, "name", m.nom);
        nombre(marqueur, "in", m.image);
        // An out of -1 marks a single point, without a duration.
        nombre(marqueur, "out", -1);
    }
    return longueur;
}

// pugixml adds a declaration of its own only when the document has none, so the one set in the
// constructor is the one written.
std::string Xmeml::xml() const {
    std::ostringstream flux;
    document_->save(flux, "  ", pugi::format_default, pugi::encoding_utf8);
    return flux.str();
}

}  // namespace vireline::ostravel::premiere
