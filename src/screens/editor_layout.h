// The way editor-made screens take their layout: the file is loaded from the pack folder, its
// "container_Node" is centred in the visible area and scaled per axis so that a background node
// fills it; buttons are found by name anywhere below the container and tagged in code.
#pragma once

#include "engine/ui/button.h"

#include <string>

namespace raro::app::EditorLayout {

constexpr const char* kContainerName = "container_Node";

// Loads pack folder + file and adds its root to parent; returns the root, or null (logged by the
// loader) when the file cannot be read.
Node* load(Node* parent, const std::string& file);
// The root's "container_Node", centred at half the visible size; null (logged) when absent.
Node* placeContainer(Node* root, const std::string& file);
// Scales the container so that a background of this size fills the visible area.
void fitToVisibleArea(Node* container, const Size& backgroundSize);
// The named button below root, tagged and bound to the callback; null (logged) when absent.
Button* bindButton(Node* root, const std::string& file, const std::string& name, int tag, const Widget::TouchCallback& callback);
// The same without changing the layout's tag.
Button* bindButton(Node* root, const std::string& file, const std::string& name, const Widget::TouchCallback& callback);

}
