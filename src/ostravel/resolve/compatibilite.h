#pragma once
// What the running Resolve lets each tool do: its version and product, whether its external
// scripting answers, and for every tool the calls it needs, probed with dir() on the objects
// reachable without changing anything (the open project, its timeline and first items), and
// read from the README table of that version for the others.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/resolve/api.h"
#include "ostravel/resolve/appels_par_version.h"

namespace vireline::ostravel::resolve {

// One thing a tool does through Resolve: any one of `appels` ("Timeline.AddTrack") gives it.
struct BesoinOutil {
    BesoinOutil(std::vector<std::string> a, std::string r, bool e = true, std::string p = {})
        : appels(std::move(a)), role(std::move(r)), essentiel(e), propriete_son(std::move(p)) {}
    std::vector<std::string> appels;
    std::string role;       // what is lost without it: "vitesse des plans ralentis"
    bool essentiel = true;  // without it the tool cannot work at all
    // A sound item's property that must read back as a number, when the open timeline has a
    // sound item to ask (the calls exist on every build; builds differ in what they let through).
    std::string propriete_son;
};

struct OutilResolve {
    std::string nom;      // the page operation / --outil name
    std::string libelle;  // as the window names it
    std::vector<BesoinOutil> besoins;
};

// Every tool that works in Resolve, in the window's order.
const std::vector<OutilResolve>& outils_resolve();

enum class Aptitude { complete, partielle, impossible };
const char* texte_aptitude(Aptitude a);  // "complet", "partiel", "impossible"

struct BilanOutil {
    std::string nom, libelle;
    Aptitude aptitude = Aptitude::complete;
    std::vector<std::string> manques;  // "vitesse des plans ralentis (TimelineItem.SetSpeed)"
};

struct BilanResolve {
    bool trouve = false;
    std::string message;  // why Resolve was not reached, or the refusal of its version
    std::string version;  // "19.1.3.7"
    std::string produit;  // "DaVinci Resolve Studio"
    bool studio = false;
    bool prise_en_charge = false;
    std::string script_externe;           // what the connection says of the scripting setting
    std::vector<std::string> sondes;      // objects whose calls were read with dir()
    std::vector<std::string> non_sondes;  // objects taken from the README table instead
    std::vector<BilanOutil> outils;
    std::vector<std::string> essai;  // what the scratch project showed, when one was asked for
};

// The check of a reached Resolve, through read-only calls only.
BilanResolve verifier_resolve(const Resolve& resolve);
// Asked for by the editor only (`--essai`): a scratch project is made, a timeline and a track
// are added to it, then the editor's project is opened again and the scratch one deleted. Said
// step by step in `bilan.essai`; Resolve refusing the switch (unsaved changes) changes nothing.
void essayer_projet_jetable(const Resolve& resolve, BilanResolve& bilan);
// The record when Resolve cannot be reached: `pourquoi` is the connection's message.
BilanResolve resolve_introuvable(const std::string& pourquoi);

nlohmann::json en_json(const BilanResolve& bilan);
// One line each: "resolve version : …", "resolve outil monter : partiel — manque : …".
std::vector<std::string> lignes_bilan(const BilanResolve& bilan);

}  // namespace vireline::ostravel::resolve
