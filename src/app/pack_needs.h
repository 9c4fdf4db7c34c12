// What the app asks of a content pack by name, gathered from the screens and popups that ask: the
// layout files with the nodes and clips they look up, the sprite sheets, the sprite frames and
// picture files the code names, and the onboarding answers and categories that name the
// catalogues. The screens use the same constants, so a pack checked against this list is checked
// against the app itself (raro-pack check reads it).
#pragma once

#include "engine/scene/node.h"

#include <string>
#include <vector>

namespace raro::app::PackNeeds {

enum class NodeKind { Any, Button, Text, PageView, ListView };
bool hasKind(Node* node, NodeKind kind);
const char* kindName(NodeKind kind); // "node", "button", "text", "page view", "list view"

// One step of a lookup: anywhere below the current node (direct children first, as the screens
// search) or a direct child only.
enum class Search { Below, Child };
struct Step {
    std::string name;
    Search search;
    NodeKind kind;
};
using NodePath = std::vector<Step>; // from the layout's root

// Follows a path with the screens' own lookups; null when a step finds nothing. reached is the
// number of steps that found their node.
Node* resolve(Node* root, const NodePath& path, std::size_t& reached);
std::string describe(const NodePath& path, std::size_t steps); // "container_Node/ListView_1/btn_Beauty"

struct Layout {
    std::string file;                // in the pack folder
    std::vector<NodePath> nodes;     // every node looked up, with its kind
    std::vector<std::string> clips;  // timeline clips played
    NodePath pageView;               // when not empty: its pages i = 1... are named pageNameFormat
    std::string pageNameFormat;
};
std::vector<Layout> layouts();

const std::vector<std::string>& spriteSheets();    // the twelve, in loading order
std::vector<std::string> codeFrames();             // sprite frames the code asks for by name
std::vector<std::string> packPictures();           // picture files the code opens from the pack folder
std::vector<std::string> ages();                   // what the age question can store
std::vector<std::string> levels();                 // what the experience question can store
std::vector<std::string> categories();             // what the main menu can store

}
