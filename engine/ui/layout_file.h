// Layout files (the app names them ".csb"): our own JSON format, documented in docs/layout-format.md.
// A file holds a node tree ("root") and, optionally, its animation timeline ("timeline").
// A missing or malformed file gives one log line naming the file and the fault, and null.
#pragma once

#include "engine/scene/node.h"
#include "engine/ui/action_timeline.h"

#include <string>
#include <vector>

namespace raro {

class LayoutFile {
public:
    static RefPtr<Node> createNode(const std::string& path);
    static RefPtr<ActionTimeline> createTimeline(const std::string& path);

    // A picture a node of the file names: a sprite frame of the loaded sheets, or a picture file.
    struct Reference {
        std::string node;    // the naming node's name
        std::string picture; // "Back.png"
    };
    // What createNode builds, without logging: the tree (null with the fault when the file cannot
    // be read) and every picture its nodes name, in file order.
    struct Contents {
        RefPtr<Node> root;
        std::string fault;
        bool isDocument { false }; // the file is a layout document (the fault lies inside it)
        std::vector<Reference> frames;
        std::vector<Reference> files;
    };
    static Contents read(const std::string& path);
    // What createTimeline builds, without logging; null with the fault, and whether it lies inside
    // a layout document.
    static RefPtr<ActionTimeline> readTimeline(const std::string& path, std::string& fault, bool& isDocument);
    // The layout pass: gives every node below root that asks for it its percentage size and
    // position within its parent, parents before children.
    static void applyPercentLayout(Node* root);
};

}
