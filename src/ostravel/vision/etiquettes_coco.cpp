/*
 * Translates detected objects into scene labels with confidences. A class number becomes a name
 * through its position in the name list, and the name becomes labels through a constant table.
 * Persons bypass that table: they are labelled directly, and enough confident ones add a crowd
 * label. The name list, the table and the set of possible labels are each built on first use and
 * then stay unchanged, so references to them remain valid until the program ends.
 */
#include "ostravel/vision/etiquettes_coco.h"

#include <algorithm>

namespace vireline::ostravel::vision {

// The position in this list is the class number, so inserting, removing or reordering a name
// shifts the meaning of the numbers after it.
const std::vector<std::string>& noms_coco() {
    static const std::vector<std::string> noms = {
        "person",        "bicycle",    "car",           "motorbike",     "aeroplane",    "bus",
        "train",         "truck",      "boat",          "traffic light", "fire hydrant", "stop sign",
        "parking meter", "bench",      "bird",          "cat",           "dog",          "horse",
        "sheep",         "cow",        "elephant",      "bear",          "zebra",        "giraffe",
        "backpack",      "umbrella",   "handbag",       "tie",           "suitcase",     "frisbee",
        "skis",          "snowboard",  "sports ball",   "kite",          "baseball bat", "baseball glove",
        "skateboard",    "surfboard",  "tennis racket", "bottle",        "wine glass",   "cup",
        "fork",          "knife",      "spoon",         "bowl",          "banana",       "apple",
        "sandwich",      "orange",     "broccoli",      "carrot",        "hot dog",      "pizza",
        "donut",         "cake",       "chair",         "sofa",          "pottedplant",  "bed",
        "diningtable",   "toilet",     "tvmonitor",     "laptop",        "mouse",        "remote",
        "keyboard",      "cell phone", "microwave",     "oven",          "toaster",      "sink",
        "refrigerator",  "book",       "clock",         "vase",          "scissors",     "teddy bear",
        "hair drier",    "toothbrush"};
    return noms;
}

namespace {

// Class name → labels. Only what the object honestly says about the scene.
const std::map<std::string, std::vector<std::string>>& table() {
    static const std::map<std::string, std::vector<std::string>> t = {
        {"bicycle", {"bicycle"}},
        {"car", {"car", "vehicle"}},
        {"bus", {"car", "vehicle"}},
        {"truck", {"car", "vehicle"}},
        {"motorbike", {"vehicle"}},
        {"train", {"vehicle", "conveyance"}},
        {"boat", {"conveyance"}},
        {"aeroplane", {"airplane", "aircraft", "conveyance"}},
        {"traffic light", {"street"}},
        {"stop sign", {"street", "sign"}},
        {"tie", {"suit"}},
        {"frisbee", {"sport"}},
        {"skis", {"sport"}},
        {"snowboard", {"sport"}},
        {"sports ball", {"ball", "sport"}},
        {"baseball bat", {"sport"}},
        {"baseball glove", {"sport"}},
        {"skateboard", {"sport"}},
        {"surfboard", {"sport", "watersport"}},
        {"tennis racket", {"sport"}},
        {"bottle", {"bottle"}},
        {"wine glass", {"drinking_glass", "tableware"}},
        {"cup", {"drinking_glass", "tableware"}},
        {"fork", {"utensil", "tableware"}},
        {"knife", {"utensil", "tableware"}},
        {"spoon", {"utensil", "tableware"}},
        {"bowl", {"tableware"}},
        {"banana", {"food"}},
        {"apple", {"food"}},
        {"sandwich", {"food"}},
        {"orange", {"food"}},
        {"broccoli", {"food"}},
        {"carrot", {"food"}},
        {"hot dog", {"food"}},
        {"pizza", {"food"}},
        {"donut", {"food", "baked_goods", "dessert"}},
        {"cake", {"cake", "dessert", "baked_goods", "food"}},
        {"chair", {"furniture"}},
        {"sofa", {"furniture"}},
        {"pottedplant", {"plant"}},
        {"bed", {"bedroom", "furniture"}},
        {"diningtable", {"table", "furniture"}},
        {"toilet", {"bathroom_room", "bathroom"}},
        {"tvmonitor", {"furniture"}},
        {"laptop", {"laptop", "computer"}},
        {"mouse", {"computer"}},
        {"keyboard", {"computer"}},
        {"microwave", {"kitchen_room", "kitchen"}},
        {"oven", {"kitchen_room", "kitchen"}},
        {"toaster", {"kitchen_room", "kitchen"}},
        {"refrigerator", {"kitchen_room", "kitchen"}},
        {"vase", {"decoration"}},
        {"bird", {"animal"}},
        {"cat", {"animal"}},
        {"dog", {"animal"}},
        {"horse", {"animal"}},
        {"sheep", {"animal"}},
        {"cow", {"animal"}},
        {"elephant", {"animal"}},
        {"bear", {"animal"}},
        {"zebra", {"animal"}},
        {"giraffe", {"animal"}},
    };
    return t;
}

}  // namespace

// Numbers outside the list and classes without a row share one static empty vector, which lets the
// function return a reference in each case without creating a temporary.
const std::vector<std::string>& etiquettes_de_classe(int classe) {
    static const std::vector<std::string> aucune;
    if (classe < 0 || classe >= static_cast<int>(noms_coco().size())) return aucune;
    auto it = table().find(noms_coco()[classe]);
    return it == table().end() ? aucune : it->second;
}

const std::set<std::string>& etiquettes_possibles() {
    static const std::set<std::string> toutes = [] {
        // These three are written by etiquettes_scene itself and not by the table, so a label
        // added there for persons must be added here too. The set merges labels shared by several
        // classes.
        std::set<std::string> s = {"people", "adult", "crowd"};
        for (const auto& [classe, etiquettes] : table()) s.insert(etiquettes.begin(), etiquettes.end());
        return s;
    }();
    return toutes;
}

// Collects the best confidence per label in a sorted map, so the result has no duplicates and
// comes out in alphabetical order of identifier. A bus at 0.6 and a car at 0.8 give "car" and
// "vehicle", both at 0.8. No objects give an empty list.
std::vector<Etiquette> etiquettes_scene(const std::vector<Objet>& objets) {
    std::map<std::string, double> meilleures;
    auto noter = [&](const std::string& id, double c) {
        // A label seen for the first time starts at 0.0 through operator[], so the maximum also
        // works for the first object.
        double& v = meilleures[id];
        v = std::max(v, c);
    };
    int foule = 0;
    double somme_foule = 0.0;
    for (const Objet& o : objets) {
        if (o.classe == CLASSE_PERSONNE) {
            // The detector cannot tell a child from an adult; most persons filmed are adults.
            noter("people", o.confiance);
            noter("adult", o.confiance);
            // Weaker persons still count towards "people" and "adult", but neither towards the
            // crowd's size nor its average: five persons at 0.9 and two at 0.4 make no crowd.
            if (o.confiance >= CONFIANCE_FOULE) {
                ++foule;
                somme_foule += o.confiance;
            }
            continue;
        }
        for (const std::string& id : etiquettes_de_classe(o.classe)) noter(id, o.confiance);
    }
    // The crowd's confidence is the mean of the counted persons, not the highest: 0.5, 0.6, 0.7,
    // 0.7, 0.8 and 0.9 give 4.2 / 6 = 0.7. The size test also rules out a division by zero.
    if (foule >= PERSONNES_FOULE) noter("crowd", somme_foule / foule);
    std::vector<Etiquette> etiquettes;
    for (const auto& [id, c] : meilleures) etiquettes.push_back({id, c});
    return etiquettes;
}

}  // namespace vireline::ostravel::vision
