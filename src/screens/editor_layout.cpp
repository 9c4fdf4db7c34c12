/*
 * Turns a layout file into a placed, scaled and wired part of a screen. The root from load goes to
 * placeContainer, the container goes to fitToVisibleArea with a background's size, and buttons are
 * bound below it. Later steps accept the null an earlier one returned, so a screen can run the
 * whole chain without checks in between.
 */
#include "src/screens/editor_layout.h"

#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "engine/ui/layout_file.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"

namespace raro::app::EditorLayout {

Node* load(Node* parent, const std::string& file)
{
    RefPtr<Node> root = LayoutFile::createNode(Utility::getCachepath() + file);
    if (!root || !parent)
        return nullptr;
    // The parent's child list keeps the root alive after the local RefPtr goes, so the returned
    // pointer is borrowed.
    parent->addChild(root);
    return root.get();
}

Node* placeContainer(Node* root, const std::string& file)
{
    Node* container = UIChildCaster::_findChildByNameRecursively(root, kContainerName);
    if (!container) {
        if (root)
            Log::write("layout: " + file + " has no node '" + kContainerName + "'");
        return nullptr;
    }
    Size visible = SceneRunner::shared().getVisibleSize();
    container->setPosition(0.5f * visible.width, 0.5f * visible.height);
    return container;
}

void fitToVisibleArea(Node* container, const Size& backgroundSize)
{
    if (!container || backgroundSize.width <= 0 || backgroundSize.height <= 0)
        return;
    Size visible = SceneRunner::shared().getVisibleSize();
    // Each axis has its own factor: a 720 x 1280 background in a 1080 x 2400 area gives 1.5 and
    // 1.875, so the picture is stretched, not cropped.
    container->setScaleX(visible.width / backgroundSize.width);
    container->setScaleY(visible.height / backgroundSize.height);
}

Button* bindButton(Node* root, const std::string& file, const std::string& name, const Widget::TouchCallback& callback)
{
    auto* button = UIChildCaster::find<Button>(root, name);
    if (!button) {
        if (root)
            Log::write("layout: " + file + " has no button '" + name + "'");
        return nullptr;
    }
    button->addTouchEventListener(callback);
    return button;
}

Button* bindButton(Node* root, const std::string& file, const std::string& name, int tag, const Widget::TouchCallback& callback)
{
    Button* button = bindButton(root, file, name, callback);
    if (button)
        button->setTag(tag);
    return button;
}

}
