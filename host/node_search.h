// The nodes a flow names, found in the running scene as a person would find them: by name, by tag,
// or by the text they show; and, when none is there, the names that are, for the message.
#pragma once

#include <string>
#include <vector>

namespace raro {
class Node;
}

namespace raro::sim {

// The front-most shown node named name; null when there is none.
Node* shownNamed(Node* root, const std::string& name);
// The front-most shown node with the tag; null when there is none.
Node* shownTagged(Node* root, int tag);
// The front-most shown node that shows text: the button whose caption it is, else the label
// itself; null when there is none.
Node* shownReading(Node* root, const std::string& text);
// What `tap SELECTOR` takes: the front-most shown node named it, else the one reading it (as
// shownReading); by is "name" or "text", and node null when there is neither.
struct TapTarget {
    Node* node { nullptr };
    const char* by { "" };
};
TapTarget tapTarget(Node* root, const std::string& selector);
// The names of the shown nodes, each once, in drawing order.
std::vector<std::string> shownNames(Node* root);
// "; did you mean NAME?" and the shown names nearest to wanted first (at most a few), for a
// message about a node that is not there.
std::string nearestShownNames(Node* root, const std::string& wanted);

}
