/*
 * Builds, from the screens' and popups' own constants, the list of names a content pack must
 * provide, and offers the lookups to test a loaded layout against it. The small helpers compose
 * node paths step by step, and layouts() joins them into one entry for each layout file. A checker
 * follows a path with resolve, tests the found node with hasKind and words a failure with describe
 * and kindName.
 */
#include "src/app/pack_needs.h"

#include "engine/base/format.h"
#include "engine/ui/bitmap_text.h"
#include "engine/ui/button.h"
#include "engine/ui/list_view.h"
#include "engine/ui/page_view.h"
#include "src/core/common_utility.h"
#include "src/core/ui_child_caster.h"
#include "src/core/view_manager.h"
#include "src/popups/normal_popup.h"
#include "src/popups/popup_factory.h"
#include "src/promo/more_apps.h"
#include "src/screens/beauty.h"
#include "src/screens/editor_layout.h"
#include "src/screens/getstarted_scence.h"
#include "src/screens/gnder.h"
#include "src/screens/load_floders.h"
#include "src/screens/main_menu.h"
#include "src/screens/preview_screen.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"

namespace raro::app::PackNeeds {

namespace {

Step below(const std::string& name, NodeKind kind = NodeKind::Any)
{
    return { name, Search::Below, kind };
}

Step child(const std::string& name, NodeKind kind = NodeKind::Any)
{
    return { name, Search::Child, kind };
}

NodePath inContainer(std::vector<Step> steps)
{
    // The container is the first step of the path, so an empty list asks for the container itself,
    // and one further step gives a path of two that is searched from the container down.
    NodePath path { below(EditorLayout::kContainerName) };
    path.insert(path.end(), steps.begin(), steps.end());
    return path;
}

Layout onboarding(const OnboardingScreen::ScreenLayout& screen)
{
    Layout layout { screen.file, { inContainer({}) }, {}, {}, {} };
    // A screen whose background name is empty has no background node to require.
    if (*screen.background)
        layout.nodes.push_back(inContainer({ below(screen.background) }));
    for (const auto& button : screen.buttons)
        layout.nodes.push_back(inContainer({ below(button.name, NodeKind::Button) }));
    return layout;
}

// A text the popup fits into the box beside it, and the box.
void fittedText(std::vector<NodePath>& nodes, const NodePath& parent, const std::string& name)
{
    // Both paths start as copies of the parent's path, so the text and its box are siblings; the
    // box's name is the text's name plus the bounds suffix. Both must be direct children, as
    // deeper nodes do not satisfy the lookup.
    NodePath text = parent, bounds = parent;
    text.push_back(child(name, NodeKind::Text));
    bounds.push_back(child(name + CommonUtility::kBoundsSuffix));
    nodes.push_back(text);
    nodes.push_back(bounds);
}

Layout popup(const char* file, const std::vector<const char*>& buttons)
{
    // The list grows by the content node, two nodes each for title and description, three for each
    // button (the button, its label and the label's box) and the close button: 9 paths for a popup
    // with one button, 12 with two.
    Layout layout { file, {}, {}, {}, {} };
    NodePath content { below(NormalPopup::kContentName) };
    layout.nodes.push_back(content);
    fittedText(layout.nodes, content, NormalPopup::kTitleName);
    fittedText(layout.nodes, content, NormalPopup::kDescriptionName);
    for (const char* name : buttons) {
        // Copied from the content path for each button, so that one button's step does not end up
        // in the next button's path.
        NodePath button = content;
        button.push_back(child(name, NodeKind::Button));
        layout.nodes.push_back(button);
        fittedText(layout.nodes, button, CommonUtility::kButtonLabel);
    }
    NodePath close = content;
    close.push_back(child(NormalPopup::kCloseButtonName, NodeKind::Button));
    layout.nodes.push_back(close);
    for (const char* clip : NormalPopup::kClips)
        layout.clips.emplace_back(clip);
    return layout;
}

std::vector<std::string> valuesOf(const std::vector<OnboardingScreen::Answer>& answers, const char* other)
{
    std::vector<std::string> values;
    for (const auto& answer : answers)
        values.emplace_back(answer.value);
    // The extra answer is optional: null adds nothing, and otherwise it comes last.
    if (other)
        values.emplace_back(other);
    return values;
}

}

bool hasKind(Node* node, NodeKind kind)
{
    // A null node has no kind, not even Any, because dynamic_cast of null gives null. Objects of
    // derived classes count as the kind they derive from.
    switch (kind) {
    case NodeKind::Any:
        return node != nullptr;
    case NodeKind::Button:
        return dynamic_cast<Button*>(node) != nullptr;
    case NodeKind::Text:
        return dynamic_cast<BitmapText*>(node) != nullptr;
    case NodeKind::PageView:
        return dynamic_cast<PageView*>(node) != nullptr;
    case NodeKind::ListView:
        return dynamic_cast<ListView*>(node) != nullptr;
    }
    return false;
}

const char* kindName(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Any:
        return "node";
    case NodeKind::Button:
        return "button";
    case NodeKind::Text:
        return "text";
    case NodeKind::PageView:
        return "page view";
    case NodeKind::ListView:
        return "list view";
    }
    return "node";
}

Node* resolve(Node* root, const NodePath& path, std::size_t& reached)
{
    // After a failure this is also the index of the step that found nothing: when the third of
    // three steps fails, reached is 2 and path[2] names the missing node. An empty path returns
    // the root with 0. The kinds in the steps are not tested here, so a node of the wrong kind is
    // still returned.
    reached = 0;
    Node* node = root;
    for (const auto& step : path) {
        // Each step searches from the node the previous step found, so the same name elsewhere in
        // the layout does not match.
        node = step.search == Search::Below ? UIChildCaster::_findChildByNameRecursively(node, step.name)
                                            : node->getChildByName(step.name);
        if (!node)
            return nullptr;
        ++reached;
    }
    return node;
}

std::string describe(const NodePath& path, std::size_t steps)
{
    std::string text;
    // The count is limited to the path's length, so reached + 1 may be passed to include the
    // failing step. Two steps of a three-step path give "container_Node/ListView_1", and 0 gives
    // an empty text.
    for (std::size_t i = 0; i < steps && i < path.size(); ++i)
        text += (i ? "/" : "") + path[i].name;
    return text;
}

std::vector<Layout> layouts()
{
    std::vector<Layout> all;
    Layout getstarted = onboarding(GetstartedScence::kLayout);
    // The page view is stored twice: among the nodes, so that its presence and kind are checked
    // like the others, and in its own field, so that its pages can be checked by their numbered
    // names.
    getstarted.pageView = inContainer({ below(GetstartedScence::kPageViewName, NodeKind::PageView) });
    getstarted.nodes.push_back(getstarted.pageView);
    getstarted.pageNameFormat = GetstartedScence::kPageNameFormat;
    all.push_back(getstarted);
    all.push_back(onboarding(Gnder::kLayout));
    all.push_back(onboarding(Yage::kLayout));
    all.push_back(onboarding(Type::kLayout));

    Layout menu { MainMenu::kMainLayout, { inContainer({}), inContainer({ below(MainMenu::kBackgroundName) }) }, {}, {}, {} };
    // Category buttons are looked up below the list, so a button of the right name outside the
    // list does not satisfy the path.
    for (const auto& category : MainMenu::kCategories)
        menu.nodes.push_back(inContainer({ below(MainMenu::kListName), below(category.button.name, NodeKind::Button) }));
    all.push_back(menu);

    // This layout's paths start at the panel instead of the container. The two clips are the ones
    // that bring the panel in and take it away.
    Layout settings { MainMenu::kSettingsLayout, { { below(MainMenu::kPanelName) } }, { MainMenu::kPanelAppear, MainMenu::kPanelDisappear }, {}, {} };
    for (const auto& button : MainMenu::kPanelButtons)
        settings.nodes.push_back({ below(MainMenu::kPanelName), below(button.name, NodeKind::Button) });
    all.push_back(settings);

    all.push_back(popup(PopupFactory::kSingleLayout, { NormalPopup::kSingleButtonName }));
    all.push_back(popup(PopupFactory::kDoubleLayout, { NormalPopup::kPositiveButtonName, NormalPopup::kNegativeButtonName }));
    return all;
}

const std::vector<std::string>& spriteSheets()
{
    // Copied once from ViewManager's table on first use, so the returned reference stays valid
    // until the process exits.
    static const std::vector<std::string> sheets(ViewManager::kSpriteSheets.begin(), ViewManager::kSpriteSheets.end());
    return sheets;
}

std::vector<std::string> codeFrames()
{
    return { ContentScreen::kBackFrame, Beauty::kRowFrame, LoadFloders::kGroupRowFrame, LoadFloders::kExerciseRowFrame,
             PreviewScreen::kArrowFrame, MoreApps::kBackFrame };
}

std::vector<std::string> packPictures()
{
    return { ContentScreen::kListBackground, PreviewScreen::kBackground, MoreApps::kBackground };
}

std::vector<std::string> ages()
{
    // The age question has no separate extra answer, hence the null; levels() passes one.
    return valuesOf(Yage::kAnswers, nullptr);
}

std::vector<std::string> levels()
{
    return valuesOf(Type::kAnswers, Type::kOtherAnswer);
}

std::vector<std::string> categories()
{
    std::vector<std::string> names;
    for (const auto& category : MainMenu::kCategories)
        names.emplace_back(category.category);
    return names;
}

}
