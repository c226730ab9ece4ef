#pragma once
// Reading an xmeml document back, and the structural checks every document must pass — the
// real Premiere exports as much as ours.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vireline::test {

struct PlanLu {
    std::string chemin;  // decoded from pathurl
    std::int64_t debut = 0, fin = 0, entree = 0, sortie = 0;
    double vitesse = 1.0;  // from Time Remap
    std::string etiquette;
    int pistes_audio = 0;  // linked audio items
};

struct MarqueurLu {
    std::int64_t image = 0;
    std::string nom, commentaire;
};

struct SequenceLue {
    std::string nom;
    int timebase = 0;
    bool ntsc = false;
    std::int64_t duree = 0;
    std::vector<PlanLu> plans;  // video track 1
    std::vector<MarqueurLu> marqueurs;
    int pistes_video = 0, pistes_audio = 0;
};

std::vector<SequenceLue> lire_sequences(const pugi::xml_document& document);

// Every link points to an item whose kind, track and position among the items of its own
// track (clips, generators and transitions) are the ones the link names; every linked item
// links to itself.
std::vector<std::string> problemes_liens(const pugi::xml_document& document);
// Every timecode's frame matches its text at its rate (drop-frame counted), NTSC only with a
// time base of 24, 30 or 60, every described file has a timecode.
std::vector<std::string> problemes_temps(const pugi::xml_document& document);

// Runs xmllint against the schema; gives its messages, empty when the document is valid.
std::string erreurs_schema(const std::filesystem::path& xml);
std::filesystem::path schema_xmeml();

// A real export cut down to the elements the schema knows (attributes other than id and
// version, clip markers and nested sequences dropped).
void reduire_au_schema(pugi::xml_node noeud);

std::string decoder_url(const std::string& pathurl);

}  // namespace vireline::test
